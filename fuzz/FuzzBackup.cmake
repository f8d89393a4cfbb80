# The fuzz target of backups: the restore's reader of backup files
# (FuzzBackup.h), as a libFuzzer program when TABULON_FUZZ is set, else its
# seeds and every input that once failed as a test of the normal run.
add_library(tabulon_fuzz_backup STATIC ${CMAKE_CURRENT_LIST_DIR}/FuzzBackup.cpp ${CMAKE_CURRENT_LIST_DIR}/FuzzBackup.h)
target_include_directories(tabulon_fuzz_backup PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tabulon_fuzz_backup PUBLIC tabulon_db)
if(TABULON_FUZZ)
  add_executable(fuzz_backup ${CMAKE_CURRENT_LIST_DIR}/FuzzBackupMain.cpp)
  target_link_libraries(fuzz_backup PRIVATE tabulon_fuzz_backup)
  target_link_options(fuzz_backup PRIVATE -fsanitize=fuzzer)
else()
  tabulon_test(tst_fuzz_backup SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_fuzz_backup.cpp LIBS tabulon_fuzz_backup)
endif()
