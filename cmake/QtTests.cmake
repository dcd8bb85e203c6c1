# anchortrawler_add_qt_test(SOURCE [LIBRARIES lib...]): one Qt Test executable named after its
# source file. The Qt tests share the engine, the display and working directories, so CTest runs
# them one at a time.
function(anchortrawler_add_qt_test source)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "LIBRARIES")
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE anchortrawler_testsupport ${ARG_LIBRARIES})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        RUN_SERIAL TRUE TIMEOUT 1200
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
