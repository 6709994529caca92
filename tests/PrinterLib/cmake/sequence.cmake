# The served model's sequence against the simulated printer of this build tree.
set(sequence_test_dir ${CMAKE_CURRENT_SOURCE_DIR}/PrinterModel/RX-K5300W_Series)

# A sequence test program: SequenceFixture.h (support/) over the simulator's fixture.
function(sequence_test name)
  nuvel_add_gtest(${name} SOURCES ${ARGN}
    LIBS printerlib_internal testsupport_printersim status_record_builder vorlan_storage
         TIMEOUT 300)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
endfunction()

sequence_test(VorlanSequencePollTest ${sequence_test_dir}/VorlanSequencePollTest.cpp)
sequence_test(VorlanSequenceStaticInfoTest ${sequence_test_dir}/VorlanSequenceStaticInfoTest.cpp)
sequence_test(VorlanSequenceOperationsTest ${sequence_test_dir}/VorlanSequenceOperationsTest.cpp)
sequence_test(VorlanSequencePollMediaTest ${sequence_test_dir}/VorlanSequencePollMediaTest.cpp)
