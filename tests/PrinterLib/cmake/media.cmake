# Media: parameter records and the standard-media file alone, and gathering, caches and
# registration against the simulated printer through the printer I/O facade.
set(media_model_test_dir ${CMAKE_CURRENT_SOURCE_DIR}/PrinterModel/RX-K5300W_Series)
nuvel_add_gtest(CustomMediaParamK53Test
  SOURCES ${media_model_test_dir}/CustomMediaParamK53Test.cpp
  LIBS PrinterLib)
nuvel_add_gtest(StandardMediaAccessorTest
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/source/StandardMediaAccessorTest.cpp
  LIBS PrinterLib Boost::filesystem)
