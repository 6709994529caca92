# The served model's sequence: factory, poll, static information and printer operations.
set(sequence_dir ${CMAKE_CURRENT_SOURCE_DIR}/PrinterModel/RX-K5300W_Series)
target_sources(PrinterLib PRIVATE
  ${sequence_dir}/VorlanSequence.cpp
  ${sequence_dir}/VorlanSequenceStaticInfo.cpp
  ${sequence_dir}/VorlanSequenceOperations.cpp
  ${sequence_dir}/VorlanSequencePrinterInfoFile.cpp
  ${sequence_dir}/VorlanSequenceUtil.cpp)
# The sequences reach the printer only through the I/O facade; the media-setting SDK loader
# stays inside the library.
target_link_libraries(PrinterLib PUBLIC printerio PRIVATE QmfSDK)
