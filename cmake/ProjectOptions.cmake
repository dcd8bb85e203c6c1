# One interface target carries the language level and the warnings; every target links it.
add_library(anchortrawler_options INTERFACE)
target_compile_features(anchortrawler_options INTERFACE cxx_std_17)
target_compile_options(anchortrawler_options INTERFACE
    -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wold-style-cast
    $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
    $<$<CXX_COMPILER_ID:Clang>:-Wshadow-uncaptured-local>)
if(ANCHORTRAWLER_WERROR)
    target_compile_options(anchortrawler_options INTERFACE -Werror)
endif()
# Debian 12's Qt 6.4 is the oldest the program builds with: what a later Qt deprecates (Debian 13's
# 6.8 deprecates QDateTime::setTimeSpec, say) must stay usable there, so it does not warn.
target_compile_definitions(anchortrawler_options INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_FOREACH QT_WARN_DEPRECATED_UP_TO=0x060400)
target_include_directories(anchortrawler_options INTERFACE ${PROJECT_SOURCE_DIR}/src)

# Sanitizers apply to the toolkit-free core and its tests only: Qt WebEngine does not run under them.
add_library(anchortrawler_sanitizers INTERFACE)
if(ANCHORTRAWLER_SANITIZE)
    target_compile_options(anchortrawler_sanitizers INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(anchortrawler_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
