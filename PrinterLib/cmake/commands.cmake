# Printer command definitions and the served model's command set.
target_sources(PrinterLib PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/source/PrclDefineObject.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PrinterModel/RX-K5300W_Series/PrclCommandSetK53.cpp)
target_include_directories(PrinterLib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/PrinterModel/RX-K5300W_Series)
target_link_libraries(PrinterLib PUBLIC common printerio_types)
