# Starts or stops the wine that a Windows build's tests run under:
#   cmake -DACTION=start|stop -DWINE=wine64 -DWINESERVER=wineserver -DPREFIX=dir -P wine.cmake
# start makes the prefix (wineboot) and leaves one persistent wineserver
# running; stop ends it and every wine process of the prefix. Their output
# goes to files beside the prefix, so that no server holds CTest's pipes.
set(ENV{WINEPREFIX} ${PREFIX})
set(ENV{WINEDEBUG} -all)
if(ACTION STREQUAL "start")
    file(MAKE_DIRECTORY ${PREFIX})
    execute_process(COMMAND ${WINESERVER} -p OUTPUT_FILE ${PREFIX}.server.log
                    ERROR_FILE ${PREFIX}.server.log RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${WINESERVER} -p: ${failed}; see ${PREFIX}.server.log")
    endif()
    execute_process(COMMAND ${WINE} wineboot -i OUTPUT_FILE ${PREFIX}.boot.log
                    ERROR_FILE ${PREFIX}.boot.log RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${WINE} wineboot -i: ${failed}; see ${PREFIX}.boot.log")
    endif()
elseif(ACTION STREQUAL "stop")
    execute_process(COMMAND ${WINESERVER} -k OUTPUT_QUIET ERROR_QUIET)
else()
    message(FATAL_ERROR "ACTION must be start or stop")
endif()
