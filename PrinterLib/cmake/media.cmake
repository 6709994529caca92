# Media: custom-media parameter records, the standard-media file, genuine media from the
# media-setting SDK, media gathering, media caches and registration.
target_sources(PrinterLib PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/source/StandardMediaAccessor.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PrinterModel/RX-K5300W_Series/CustomMediaParamK53.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PrinterModel/RX-K5300W_Series/GenuineMediaRecordK53.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PrinterModel/RX-K5300W_Series/VorlanSequenceMedia.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PrinterModel/RX-K5300W_Series/VorlanSequenceMediaCache.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PrinterModel/RX-K5300W_Series/VorlanSequenceMediaGenuine.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PrinterModel/RX-K5300W_Series/VorlanSequenceMediaRegistration.cpp)
target_link_libraries(PrinterLib PUBLIC VorlanCommon printerio PRIVATE QmfSDK)
