# Kestavon for 64-bit Windows, built on Debian (the "windows" preset): MinGW-w64, the Qt that
# scripts/qt-mingw.sh built for Windows, and Wine to run the tests (and anything else the build
# runs of its own programs).
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)

set(kestavon_root ${CMAKE_CURRENT_LIST_DIR}/..)
if(NOT DEFINED ENV{KESTAVON_QT_MINGW})
    execute_process(COMMAND ${kestavon_root}/scripts/qt-mingw.sh --prefix
                    OUTPUT_VARIABLE qt_prefix ERROR_VARIABLE qt_error RESULT_VARIABLE qt_result
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT qt_result EQUAL 0)
        message(FATAL_ERROR "${qt_error}")
    endif()
    # Read once: try_compile reads this file again and finds it here.
    set(ENV{KESTAVON_QT_MINGW} ${qt_prefix})
endif()
set(KESTAVON_QT_MINGW $ENV{KESTAVON_QT_MINGW})
list(APPEND CMAKE_FIND_ROOT_PATH ${KESTAVON_QT_MINGW})
list(APPEND CMAKE_PREFIX_PATH ${KESTAVON_QT_MINGW})
# Qt's tools (moc) are this machine's; Debian keeps their CMake files in the multiarch folder.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# The DLLs a program needs beside it: Qt's and MinGW's C++ runtime (libstdc++, libgcc, winpthread).
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(KESTAVON_MINGW_RUNTIME ${libstdcxx} DIRECTORY)
set(KESTAVON_WINDOWS_DLL_DIRS ${KESTAVON_QT_MINGW}/bin ${KESTAVON_MINGW_RUNTIME}
    /usr/${KESTAVON_MINGW_TRIPLE}/lib)

# Tests and test discovery run the programs under Wine, in a Wine prefix of the build folder's own,
# through the script that windows.cmake writes there.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
