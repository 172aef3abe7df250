# Makes the help page from README.md's sections about using Pressbird, those
# between "<!-- help: start -->" and "<!-- help: end -->", so the two say the
# same. Pictures and links into the source tree are left out: the page is
# read where only the program is installed.
#   cmake -DREADME=... -DTEMPLATE=... -DCMARK=... -DOUTPUT=... -P helppage.cmake
cmake_minimum_required(VERSION 3.25)
file(READ "${README}" readme)
set(markdown "")
set(start_marker "<!-- help: start -->")
set(end_marker "<!-- help: end -->")
while(TRUE)
    string(FIND "${readme}" "${start_marker}" start)
    if(start EQUAL -1)
        break()
    endif()
    string(LENGTH "${start_marker}" marker_length)
    math(EXPR start "${start} + ${marker_length}")
    string(SUBSTRING "${readme}" ${start} -1 readme)
    string(FIND "${readme}" "${end_marker}" end)
    if(end EQUAL -1)
        message(FATAL_ERROR "${README}: \"${start_marker}\" without \"${end_marker}\"")
    endif()
    string(SUBSTRING "${readme}" 0 ${end} section)
    string(APPEND markdown "${section}\n")
    string(SUBSTRING "${readme}" ${end} -1 readme)
endwhile()
if(markdown STREQUAL "")
    message(FATAL_ERROR "${README} marks no section for the help page")
endif()
string(REGEX REPLACE "!\\[[^]]*\\]\\([^)]*\\)" "" markdown "${markdown}")
string(REGEX REPLACE "\\[([^]]*)\\]\\(([^):#]*)\\)" "\\1" markdown "${markdown}")

get_filename_component(work "${OUTPUT}" DIRECTORY)
file(WRITE "${work}/help.md" "${markdown}")
execute_process(COMMAND "${CMARK}" --extension table --extension autolink --to html
                        "${work}/help.md"
                OUTPUT_VARIABLE HELP_BODY RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${CMARK} could not render the help page")
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
