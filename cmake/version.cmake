# Prints the project's version, as project() in CMakeLists.txt gives it:
#   cmake -P cmake/version.cmake
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt project_line REGEX "^project\\(lurno VERSION ")
string(REGEX REPLACE "^project\\(lurno VERSION ([0-9.]+) .*" "\\1" version "${project_line}")
execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${version})
