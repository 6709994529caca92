# The served model's sequence: factory, poll, static information and printer operations.
set(sequence_dir ${CMAKE_CURRENT_SOURCE_DIR}/PrinterModel/RX-K5300W_Series)
target_sources(PrinterLib PRIVATE
  ${sequence_dir}/VorlanSequence.cpp
  ${sequence_dir}/VorlanSequenceStaticInfo.cpp
  ${sequence_dir}/VorlanSequenceOperations.cpp
  ${sequence_dir}/VorlanSequencePrinterInfoFile.cpp
  ${sequence_dir}/VorlanSequenceUtil.cpp)
# Stand-ins for the media members until the media fragment provides them.
if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/media.cmake)
  target_sources(PrinterLib PRIVATE ${sequence_dir}/VorlanSequenceMediaPending.cpp)
endif()
# The sequences reach the printer only through the I/O facade; the media-setting SDK loader
# stays inside the library.
target_link_libraries(PrinterLib PUBLIC printerio PRIVATE QmfSDK)
