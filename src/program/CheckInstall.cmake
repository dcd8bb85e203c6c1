# Installs the build into a scratch prefix and checks the layout that desktops look for.
# Usage: cmake -DBUILD_DIR=<build> -DPREFIX=<scratch> -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "install failed (${result}):\n${output}")
endif()

file(READ "${PREFIX}/bin/anchortrawler" magic LIMIT 4 HEX)
if(NOT magic STREQUAL "7f454c46")
    message(FATAL_ERROR "bin/anchortrawler is not the program file")
endif()

# The companion program for scripts, with its manual page.
file(READ "${PREFIX}/bin/anchortrawler-dump" magic LIMIT 4 HEX)
if(NOT magic STREQUAL "7f454c46")
    message(FATAL_ERROR "bin/anchortrawler-dump is not the program file")
endif()
# It finds its Qt WebEngine module where the install put it, from its own folder.
execute_process(COMMAND "${PREFIX}/bin/anchortrawler-dump" --version
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "\nqt engine: Qt WebEngine ")
    message(FATAL_ERROR "the installed anchortrawler-dump does not load its Qt WebEngine module (${result}):\n${output}")
endif()
file(STRINGS "${PREFIX}/share/man/man1/anchortrawler-dump.1" manual LIMIT_COUNT 1)
if(NOT manual MATCHES "^\\.TH ANCHORTRAWLER-DUMP 1")
    message(FATAL_ERROR "share/man/man1/anchortrawler-dump.1 is not the companion's manual page")
endif()

set(desktop "${PREFIX}/share/applications/anchortrawler.desktop")
file(STRINGS "${desktop}" entries ENCODING UTF-8)
foreach(expected
        "[Desktop Entry]" "Type=Application" "Name=Anchortrawler"
        # English for every language without its own, Russian as the translation.
        "GenericName=Link Harvester" "GenericName[ru]=Граббер ссылок"
        "Comment=Gather every link of a web page into a list" "Comment[ru]=Граббер всех ссылок с web-страницы"
        "Exec=anchortrawler" "Icon=anchortrawler" "Categories=Network;")
    list(FIND entries "${expected}" at)
    if(at LESS 0)
        message(FATAL_ERROR "${desktop} lacks \"${expected}\"")
    endif()
endforeach()

file(STRINGS "${PREFIX}/share/man/man1/anchortrawler.1" manual LIMIT_COUNT 1)
if(NOT manual MATCHES "^\\.TH ANCHORTRAWLER 1")
    message(FATAL_ERROR "share/man/man1/anchortrawler.1 is not the window program's manual page")
endif()

# The AppStream record that software centres list, pointing at the desktop entry.
file(GLOB metainfo "${PREFIX}/share/metainfo/*.metainfo.xml")
list(LENGTH metainfo records)
if(NOT records EQUAL 1)
    message(FATAL_ERROR "share/metainfo holds ${records} records instead of one: ${metainfo}")
endif()
file(READ "${metainfo}" record)
if(NOT record MATCHES "<launchable type=\"desktop-id\">anchortrawler\\.desktop</launchable>")
    message(FATAL_ERROR "${metainfo} does not launch anchortrawler.desktop")
endif()

foreach(document copyright changelog)
    if(NOT EXISTS "${PREFIX}/share/doc/anchortrawler/${document}")
        message(FATAL_ERROR "missing share/doc/anchortrawler/${document}")
    endif()
endforeach()

foreach(size 16 32 48 64)
    set(icon "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/anchortrawler.png")
    if(NOT EXISTS "${icon}")
        message(FATAL_ERROR "missing ${icon}")
    endif()
    # The PNG header's width and height, big-endian 32-bit words.
    file(READ "${icon}" dimensions OFFSET 16 LIMIT 8 HEX)
    math(EXPR expected_hex "${size}" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${expected_hex}" 2 -1 digits)
    string(LENGTH "${digits}" length)
    math(EXPR padding "8 - ${length}")
    string(REPEAT "0" ${padding} zeros)
    if(NOT dimensions STREQUAL "${zeros}${digits}${zeros}${digits}")
        message(FATAL_ERROR "${icon} is not ${size} x ${size} (${dimensions})")
    endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
