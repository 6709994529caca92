# The status sheet: model-independent gathering and item conversion, and the served model's
# categories fetched through the printer I/O facade.
target_sources(PrinterLib PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/source/StatusSheet.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PrinterModel/RX-K5300W_Series/StatusSheetK53.cpp)
target_link_libraries(PrinterLib PUBLIC printerio)
