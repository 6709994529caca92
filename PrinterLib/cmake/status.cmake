# Status replies, status vocabulary and JSON, data keys and the printer information store.
target_sources(PrinterLib PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/source/IStatusReply.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/source/UnitState.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/source/VorlanDataKey.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/source/PrinterInfo.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PrinterModel/RX-K5300W_Series/StatusReplyK53.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PrinterModel/RX-K5300W_Series/StatusReplyK53Light.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/PrinterModel/RX-K5300W_Series/StatusReplyK53Json.cpp
)
# The served model's classes are reached by the rest of the library and by its tests.
target_include_directories(PrinterLib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/PrinterModel/RX-K5300W_Series)
target_link_libraries(PrinterLib PUBLIC common printerio_types VorlanCommon Boost::headers Threads::Threads)
