# What a build for Windows made here adds (included when cross-compiling for Windows): the script
# that runs its programs under Wine (CMAKE_CROSSCOMPILING_EMULATOR).
set(kestavon_root ${PROJECT_SOURCE_DIR})
set(wine_prefix ${PROJECT_BINARY_DIR}/wine)
string(REPLACE ";" ":" wine_dll_path "${KESTAVON_WINDOWS_DLL_DIRS}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${PROJECT_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
