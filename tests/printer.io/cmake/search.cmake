# Property-list layer and printer search.
printer_io_test(PropertyListTest ${pio_dir}/platform/PropertyListTest.cpp)
