# Media: parameter records and the standard-media file alone, and gathering, caches and
# registration against the simulated printer through the printer I/O facade.
set(media_model_test_dir ${CMAKE_CURRENT_SOURCE_DIR}/PrinterModel/RX-K5300W_Series)
nuvel_add_gtest(CustomMediaParamK53Test
  SOURCES ${media_model_test_dir}/CustomMediaParamK53Test.cpp
  LIBS printerlib_internal)
nuvel_add_gtest(StandardMediaAccessorTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/source/StandardMediaAccessorTest.cpp
  LIBS PrinterLib Boost::filesystem)

foreach(test IN ITEMS VorlanSequenceMediaTest VorlanSequenceMediaRegistrationTest)
  nuvel_add_gtest(${test}
    SOURCES ${media_model_test_dir}/${test}.cpp
    LIBS printerlib_internal testsupport_printersim testsupport_qmfsdk status_record_builder
         vorlan_storage ${CMAKE_DL_LIBS}
    TIMEOUT 300)
  target_include_directories(${test} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
endforeach()
nuvel_add_gtest(VorlanSequenceMediaCacheTest
  SOURCES ${media_model_test_dir}/VorlanSequenceMediaCacheTest.cpp
  LIBS printerlib_internal)
