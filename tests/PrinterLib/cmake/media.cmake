# Media: parameter records and the standard-media file alone, and gathering, caches and
# registration against the simulated printer through the printer I/O facade.
set(media_model_test_dir ${CMAKE_CURRENT_SOURCE_DIR}/PrinterModel/RX-K5300W_Series)
nuvel_add_gtest(CustomMediaParamK53Test
  SOURCES ${media_model_test_dir}/CustomMediaParamK53Test.cpp
  LIBS PrinterLib)
nuvel_add_gtest(StandardMediaAccessorTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/source/StandardMediaAccessorTest.cpp
  LIBS PrinterLib Boost::filesystem)

foreach(test IN ITEMS VorlanSequenceMediaTest VorlanSequenceMediaRegistrationTest)
  nuvel_add_gtest(${test}
    SOURCES ${media_model_test_dir}/${test}.cpp
    LIBS printerio PrinterLib QmfSDK Boost::filesystem ${CMAKE_DL_LIBS}
    TIMEOUT 300)
  target_include_directories(${test} PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/support ${CMAKE_SOURCE_DIR}/tests/tools/printer-sim
    ${CMAKE_SOURCE_DIR}/QmfSDK/04unix ${CMAKE_SOURCE_DIR}/tools/fake-qmf-sdk)
  add_dependencies(${test} ZPTP printer-sim fake-qmf-sdk)
endforeach()
nuvel_add_gtest(VorlanSequenceMediaCacheTest
  SOURCES ${media_model_test_dir}/VorlanSequenceMediaCacheTest.cpp
  LIBS PrinterLib)
