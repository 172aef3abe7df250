# The key that signs the packed Connector for Chromium-family browsers, and
# the extension id that follows from it: the host manifests admit that id
# alone. A packager gives their key, kept from release to release so that
# every install keeps its id:
#   cmake -DPRESSBIRD_CONNECTOR_KEY=/path/to/key.pem ...   (or the same name
#   in the environment at configure time)
# Without one, a key is made once for this build tree and kept beside it.
# Sets PRESSBIRD_CONNECTOR_KEY_FILE, PRESSBIRD_CONNECTOR_ID,
# PRESSBIRD_CONNECTOR_PUBLIC_KEY (base64 DER, the manifest's "key"),
# PRESSBIRD_CONNECTOR_KEY_MADE (no key was given) and
# PRESSBIRD_RETIRED_CONNECTOR_IDS.
set(PRESSBIRD_CONNECTOR_KEY "" CACHE FILEPATH
    "RSA private key (PEM) that signs the packed Connector; empty: the environment's \
PRESSBIRD_CONNECTOR_KEY, else one made once for this build tree")
# Ids whose keys were published in this repository's history: anyone can sign
# as them, so no build takes them and no host manifest admits them.
set(PRESSBIRD_RETIRED_CONNECTOR_IDS
    cjkanmnobpboeldkhdaiimkohbkpbdbe # packaging/chromium/connector-key.pem
    bldklfbbllepncdgbcjbbejnklfglebk) # the manifest's key before it

find_program(PRESSBIRD_OPENSSL openssl REQUIRED)

set(made_key FALSE)
if(PRESSBIRD_CONNECTOR_KEY)
    set(key "${PRESSBIRD_CONNECTOR_KEY}")
elseif(NOT "$ENV{PRESSBIRD_CONNECTOR_KEY}" STREQUAL "")
    set(key "$ENV{PRESSBIRD_CONNECTOR_KEY}")
else()
    set(key "${CMAKE_BINARY_DIR}/connector-key.pem")
    if(NOT EXISTS "${key}")
        message(STATUS "Making the key that signs the Connector in this build tree: ${key}")
        # Made under umask 077, so no other user can read it even for an instant.
        execute_process(
            COMMAND sh -c "umask 077 && exec \"$0\" \"$@\"" ${PRESSBIRD_OPENSSL} genpkey
                    -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "${key}"
            RESULT_VARIABLE failed ERROR_VARIABLE why)
        if(failed)
            message(FATAL_ERROR "No key for the Connector could be made: ${why}")
        endif()
        file(CHMOD "${key}" PERMISSIONS OWNER_READ OWNER_WRITE)
    endif()
    set(made_key TRUE)
endif()
get_filename_component(key "${key}" ABSOLUTE)
if(NOT EXISTS "${key}")
    message(FATAL_ERROR "PRESSBIRD_CONNECTOR_KEY names ${key}, which is not there")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${key}")

# An empty pass phrase: a key that has one fails here rather than waiting
# for someone to type it.
set(public_der "${CMAKE_BINARY_DIR}/connector-key.pub.der")
execute_process(
    COMMAND ${PRESSBIRD_OPENSSL} rsa -in "${key}" -passin pass: -pubout -outform DER
            -out "${public_der}"
    RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE why)
if(failed)
    message(FATAL_ERROR "${key} is not an unencrypted RSA private key in PEM: ${why}")
endif()
execute_process(
    COMMAND ${PRESSBIRD_OPENSSL} base64 -A -in "${public_der}"
    OUTPUT_VARIABLE PRESSBIRD_CONNECTOR_PUBLIC_KEY OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)

# Chromium's id: the first 16 bytes of the SHA-256 of the public key, each
# nibble written as a letter from a to p.
file(SHA256 "${public_der}" hash)
string(SUBSTRING "${hash}" 0 32 id)
foreach(map a=k b=l c=m d=n e=o f=p 0=a 1=b 2=c 3=d 4=e 5=f 6=g 7=h 8=i 9=j)
    string(REPLACE "=" ";" map "${map}")
    list(GET map 0 from)
    list(GET map 1 to)
    string(REPLACE "${from}" "${to}" id "${id}")
endforeach()
if(id IN_LIST PRESSBIRD_RETIRED_CONNECTOR_IDS)
    message(FATAL_ERROR "${key} is a retired key (id ${id}): it was published in this "
                        "repository's history, so anyone can sign as it. Give another key.")
endif()

set(PRESSBIRD_CONNECTOR_KEY_FILE "${key}")
set(PRESSBIRD_CONNECTOR_ID "${id}")
# A key of this build tree alone gives the next build tree another id: an
# install for every user is warned of (packaging/connector-system.cmake).
set(PRESSBIRD_CONNECTOR_KEY_MADE ${made_key})
message(STATUS "The Connector's id for Chromium-family browsers: ${id}")
