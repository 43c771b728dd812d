# Compiles every source of compile_commands.json for Windows (x86_64, MinGW-w64), syntax and
# warnings only: the "windows" preset has chosen the sources a Windows build compiles, and
# their own -D and -I flags stand in the commands. This machine's Qt headers stand in for
# Qt's Windows ones (they differ only in feature switches that the program does not use);
# the Windows API and C++ library headers are MinGW-w64's own.
#
#   cmake -DCOMMANDS=build/windows/compile_commands.json -DWORK=build/windows/mingw
#         -P scripts/windows-check.cmake
cmake_minimum_required(VERSION 3.21)
set(compiler x86_64-w64-mingw32-g++-posix)
find_program(mingw ${compiler} REQUIRED)

# GoogleTest's headers alone, without the rest of /usr/include.
file(MAKE_DIRECTORY ${WORK}/include)
foreach(library gtest gmock)
    file(CREATE_LINK /usr/include/${library} ${WORK}/include/${library} SYMBOLIC RESULT ignored)
endforeach()

# What Qt's CMake package gives a MinGW build.
set(windows_flags -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -DUNICODE -D_UNICODE
                  -DWIN32 -DWIN64 -DMINGW_HAS_SECURE_API=1 -D_ENABLE_EXTENDED_ALIGNED_STORAGE)

file(READ ${COMMANDS} json)
string(JSON count LENGTH "${json}")
math(EXPR last "${count} - 1")
set(failed 0)
set(checked)
foreach(i RANGE ${last})
    string(JSON source GET "${json}" ${i} file)
    # A source that several targets build (the tests' main) is checked once.
    if(source IN_LIST checked)
        continue()
    endif()
    list(APPEND checked ${source})
    string(JSON command GET "${json}" ${i} command)
    separate_arguments(arguments UNIX_COMMAND "${command}")
    set(flags)
    set(system_next OFF)
    foreach(argument IN LISTS arguments)
        if(system_next)
            # Qt's headers after MinGW's, so that its C and C++ library stays the one used.
            list(APPEND flags -idirafter ${argument})
            set(system_next OFF)
        elseif(argument STREQUAL "-isystem")
            set(system_next ON)
        elseif(argument MATCHES "^-[DI]")
            list(APPEND flags ${argument})
        endif()
    endforeach()
    execute_process(COMMAND ${mingw} ${windows_flags} ${flags} -idirafter ${WORK}/include ${source}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    file(RELATIVE_PATH shown ${CMAKE_CURRENT_LIST_DIR}/.. ${source})
    if(result EQUAL 0)
        message(STATUS "ok      ${shown}")
    else()
        message("FAILED  ${shown}\n${output}")
        math(EXPR failed "${failed} + 1")
    endif()
endforeach()
list(LENGTH checked sources)
if(failed GREATER 0)
    message(FATAL_ERROR "${failed} of ${sources} sources do not compile for Windows")
endif()
message(STATUS "all ${sources} sources compile for Windows")
