# What the build makes for people to read: the help page from README.md, a
# manual page per program from its own --help, and the compressed changelog.
find_program(PRESSBIRD_CMARK cmark-gfm REQUIRED)
find_program(PRESSBIRD_HELP2MAN help2man REQUIRED)
find_program(PRESSBIRD_GZIP gzip REQUIRED)

set(PRESSBIRD_MANUAL_DIR ${CMAKE_BINARY_DIR}/manual)
set(PRESSBIRD_HELP_PAGE ${PRESSBIRD_MANUAL_DIR}/help.html)
add_custom_command(
    OUTPUT ${PRESSBIRD_HELP_PAGE}
    COMMAND ${CMAKE_COMMAND} -DREADME=${PROJECT_SOURCE_DIR}/README.md
            -DTEMPLATE=${PROJECT_SOURCE_DIR}/data/help.html.in -DCMARK=${PRESSBIRD_CMARK}
            -DVERSION=${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
            -DOUTPUT=${PRESSBIRD_HELP_PAGE} -P ${CMAKE_CURRENT_LIST_DIR}/helppage.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/data/help.html.in
            ${CMAKE_CURRENT_LIST_DIR}/helppage.cmake
    COMMENT "Making the help page from README.md")

# help2man runs each program as "NAME --help" from PATH, so the synopsis
# names the program, not the build folder. A sanitizer's build must not fail
# on the leaks it finds at exit.
set(man_path "$<TARGET_FILE_DIR:pressbird>:${PROJECT_SOURCE_DIR}/scripts:$ENV{PATH}")
set(PRESSBIRD_MAN_PAGES)
foreach(page "pressbird|press the links and buttons you name in your browser windows"
             "pressbird-ctl|steer the running Pressbird from a terminal"
             "pressbird-connector|the Pressbird Connector extension's native-messaging host"
             "pressbird-browser|start a browser that Pressbird can drive")
    string(REPLACE "|" ";" page "${page}")
    list(GET page 0 program)
    list(GET page 1 summary)
    set(includes --include=${CMAKE_CURRENT_LIST_DIR}/man/${program}.h2m)
    if(program STREQUAL "pressbird" OR program STREQUAL "pressbird-ctl")
        list(APPEND includes --include=${CMAKE_CURRENT_LIST_DIR}/man/files.h2m)
    endif()
    if(TARGET ${program})
        set(made_from ${program})
    else()
        set(made_from ${PROJECT_SOURCE_DIR}/scripts/${program})
    endif()
    set(page_file ${PRESSBIRD_MANUAL_DIR}/${program}.1)
    add_custom_command(
        OUTPUT ${page_file}.gz
        COMMAND ${CMAKE_COMMAND} -E env "PATH=${man_path}" ASAN_OPTIONS=detect_leaks=0
                QT_QPA_PLATFORM=offscreen
                ${PRESSBIRD_HELP2MAN} --no-info --no-discard-stderr --section=1
                --version-string=${PROJECT_VERSION} "--name=${summary}" ${includes}
                --output=${page_file} ${program}
        COMMAND ${PRESSBIRD_GZIP} -9nf ${page_file}
        DEPENDS ${made_from} ${CMAKE_CURRENT_LIST_DIR}/man/${program}.h2m
                ${CMAKE_CURRENT_LIST_DIR}/man/files.h2m
        COMMENT "Making the manual page of ${program}"
        VERBATIM)
    list(APPEND PRESSBIRD_MAN_PAGES ${page_file}.gz)
endforeach()

# Debian wants the changelog compressed as hard as gzip can, without a time stamp.
set(PRESSBIRD_CHANGELOG ${PRESSBIRD_MANUAL_DIR}/changelog.gz)
add_custom_command(
    OUTPUT ${PRESSBIRD_CHANGELOG}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
            ${PRESSBIRD_MANUAL_DIR}/changelog
    COMMAND ${PRESSBIRD_GZIP} -9nf ${PRESSBIRD_MANUAL_DIR}/changelog
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
    COMMENT "Compressing the changelog")

add_custom_target(manual ALL DEPENDS ${PRESSBIRD_HELP_PAGE} ${PRESSBIRD_MAN_PAGES}
                                     ${PRESSBIRD_CHANGELOG})

# The changelog's and the software centre's newest release are the version built.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^pressbird \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/debian/changelog's newest entry is not ${PROJECT_VERSION}: "
                        "add one for this version")
endif()
file(STRINGS ${PRESSBIRD_METAINFO} newest REGEX "<release " LIMIT_COUNT 1)
if(NOT newest MATCHES "version=\"${PROJECT_VERSION}\"")
    message(FATAL_ERROR "${PRESSBIRD_METAINFO}'s newest release is not ${PROJECT_VERSION}")
endif()
