# Makes the Debian package from the build and checks it: its control fields, its file list, the
# desktop entry and the AppStream record through their validators, the release history against
# the readme's, and lintian.
# Usage: cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<source> -DPACKAGE_FILE=<deb> -DPACKAGE_VERSION=<v>
#              -DPROGRAM_VERSION=<v> -DPROGRAMS=<name,name...> -DAPPSTREAM_ID=<id>
#              [-DMODULES=<path,path...>] -P CheckPackage.cmake
# PACKAGE_VERSION: the package's, the program's version with the release it was built for.
# MODULES: the programs' loadable modules, relative to /usr.
string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
string(REPLACE "," ";" MODULES "${MODULES}")

function(run_tool)
    cmake_parse_arguments(PARSE_ARGV 0 ARG "" "OUTPUT;WORKING_DIRECTORY" "COMMAND")
    if(NOT ARG_WORKING_DIRECTORY)
        set(ARG_WORKING_DIRECTORY "${BUILD_DIR}")
    endif()
    execute_process(COMMAND ${ARG_COMMAND} WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}"
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    list(JOIN ARG_COMMAND " " shown)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${shown} failed (${result}):\n${output}")
    endif()
    if(ARG_OUTPUT)
        set(${ARG_OUTPUT} "${output}" PARENT_SCOPE)
    endif()
endfunction()

file(REMOVE "${PACKAGE_FILE}")
run_tool(COMMAND "${CMAKE_CPACK_COMMAND}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake")
if(NOT EXISTS "${PACKAGE_FILE}")
    message(FATAL_ERROR "cpack made no ${PACKAGE_FILE}")
endif()

# The control fields.
run_tool(COMMAND dpkg --print-architecture OUTPUT architecture)
string(STRIP "${architecture}" architecture)
set(expected_fields
    "Package=anchortrawler" "Version=${PACKAGE_VERSION}" "Architecture=${architecture}"
    "Maintainer=Anchortrawler Team <team@anchortrawler.example>" "Section=web" "Priority=optional"
    "Homepage=https://anchortrawler.example" "Recommends=qt6-wayland, chromium-headless-shell, publicsuffix, qt6-translations-l10n"
    "Description=gathers every link of a web page into a list")
foreach(pair IN LISTS expected_fields)
    string(FIND "${pair}" "=" at)
    string(SUBSTRING "${pair}" 0 ${at} field)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${pair}" ${at} -1 expected)
    run_tool(COMMAND dpkg-deb -f "${PACKAGE_FILE}" ${field} OUTPUT value)
    string(REGEX REPLACE "\n.*" "" value "${value}")
    if(NOT value STREQUAL expected)
        message(FATAL_ERROR "${field}: \"${value}\" instead of \"${expected}\"")
    endif()
endforeach()

# Computed from the binaries, so the engine's libraries come along on a bare system.
run_tool(COMMAND dpkg-deb -f "${PACKAGE_FILE}" Depends OUTPUT depends)
string(STRIP "${depends}" depends)
message(STATUS "Depends: ${depends}")
foreach(library libc6 libstdc\\+\\+6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6webenginecore6
        libqt6webenginewidgets6)
    # Debian 13 renamed the libraries whose interfaces took the 64-bit time_t (libqt6core6t64).
    if(NOT depends MATCHES "(^|, )${library}(t64)? \\(>= [^)]+\\)")
        message(FATAL_ERROR "Depends lacks a versioned ${library}: ${depends}")
    endif()
endforeach()

# The file list: exactly these files, owned by root, with the modes Debian expects.
set(expected_files)
foreach(program IN LISTS PROGRAMS)
    list(APPEND expected_files "./usr/bin/${program}" "./usr/share/man/man1/${program}.1.gz")
endforeach()
foreach(module IN LISTS MODULES)
    list(APPEND expected_files "./usr/${module}")
endforeach()
foreach(size 16 32 48 64)
    list(APPEND expected_files "./usr/share/icons/hicolor/${size}x${size}/apps/anchortrawler.png")
endforeach()
list(APPEND expected_files
    "./usr/share/applications/anchortrawler.desktop"
    "./usr/share/metainfo/${APPSTREAM_ID}.metainfo.xml"
    "./usr/share/doc/anchortrawler/copyright"
    "./usr/share/doc/anchortrawler/changelog.gz")
list(SORT expected_files)

run_tool(COMMAND dpkg-deb -c "${PACKAGE_FILE}" OUTPUT listing)
message(STATUS "Contents:\n${listing}")
string(REPLACE "\n" ";" listing "${listing}")
set(files)
foreach(entry IN LISTS listing)
    if(entry STREQUAL "")
        continue()
    endif()
    if(NOT entry MATCHES "^([-dl][rwxs-]+) ([^ ]+) +[0-9]+ [0-9-]+ [0-9:]+ (\\./.*)$")
        message(FATAL_ERROR "unexpected line in the file list: ${entry}")
    endif()
    set(mode "${CMAKE_MATCH_1}")
    set(owner "${CMAKE_MATCH_2}")
    set(path "${CMAKE_MATCH_3}")
    if(NOT owner STREQUAL "root/root")
        message(FATAL_ERROR "${path} is owned by ${owner}")
    endif()
    if(mode MATCHES "^d")
        set(wanted "drwxr-xr-x")
    elseif(path MATCHES "^\\./usr/bin/")
        set(wanted "-rwxr-xr-x")
    else()
        set(wanted "-rw-r--r--")
    endif()
    if(NOT mode STREQUAL wanted)
        message(FATAL_ERROR "${path} has mode ${mode} instead of ${wanted}")
    endif()
    if(NOT mode MATCHES "^d")
        list(APPEND files "${path}")
    endif()
endforeach()
list(SORT files)
if(NOT files STREQUAL expected_files)
    list(JOIN files "\n  " got)
    list(JOIN expected_files "\n  " wanted)
    message(FATAL_ERROR "the package holds\n  ${got}\ninstead of\n  ${wanted}")
endif()

# The unpacked files through their validators.
set(root "${BUILD_DIR}/package-check")
file(REMOVE_RECURSE "${root}")
run_tool(COMMAND dpkg-deb -x "${PACKAGE_FILE}" "${root}")
run_tool(COMMAND desktop-file-validate "${root}/usr/share/applications/anchortrawler.desktop" OUTPUT desktop)
if(NOT desktop STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate:\n${desktop}")
endif()
set(metainfo "${root}/usr/share/metainfo/${APPSTREAM_ID}.metainfo.xml")
run_tool(COMMAND appstreamcli validate --no-net --pedantic "${metainfo}" OUTPUT appstream)
message(STATUS "appstreamcli validate: ${appstream}")
run_tool(COMMAND appstreamcli validate-tree --no-net "${root}" OUTPUT tree)
message(STATUS "appstreamcli validate-tree: ${tree}")
foreach(program IN LISTS PROGRAMS)
    run_tool(COMMAND gzip -t "${root}/usr/share/man/man1/${program}.1.gz")
endforeach()

# The release history, newest first, as the readme's history lines give it: the AppStream record
# and the changelog each carry every version, dated by its build number (days since 2000-01-01).
file(STRINGS "${SOURCE_DIR}/resources/QORV/ANCHORTRAWLER" history REGEX "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+ - ")
set(releases)
foreach(line IN LISTS history)
    string(REGEX MATCH "^([0-9]+\\.[0-9]+)\\.([0-9]+)\\.([0-9]+)" version "${line}")
    # 2000-01-01 was day 10957 of the Unix epoch.
    math(EXPR seconds "(10957 + ${CMAKE_MATCH_2}) * 86400")
    # string(TIMESTAMP) gives the time that SOURCE_DATE_EPOCH names, when it is set.
    set(ENV{SOURCE_DATE_EPOCH} ${seconds})
    string(TIMESTAMP date "%Y-%m-%d" UTC)
    list(PREPEND releases "${version}=${date}")
endforeach()
unset(ENV{SOURCE_DATE_EPOCH})
if(NOT releases)
    message(FATAL_ERROR "the readme gives no history lines")
endif()
list(GET releases 0 newest)
if(NOT newest MATCHES "^${PROGRAM_VERSION}=")
    message(FATAL_ERROR "the readme's newest history line is ${newest}, the program is ${PROGRAM_VERSION}")
endif()
file(READ "${metainfo}" record)
string(REGEX MATCHALL "<release version=\"[^\"]+\" date=\"[^\"]+\"" listed "${record}")
string(REGEX REPLACE "<release version=\"([^\"]+)\" date=\"([^\"]+)\"" "\\1=\\2" listed "${listed}")
if(NOT listed STREQUAL releases)
    message(FATAL_ERROR "the AppStream record's releases are ${listed}, the readme's ${releases}")
endif()
file(STRINGS "${SOURCE_DIR}/packaging/changelog" entries REGEX "^anchortrawler \\(")
set(versions)
foreach(entry IN LISTS entries)
    string(REGEX MATCH "^anchortrawler \\(([^)]+)\\)" entry "${entry}")
    list(APPEND versions "${CMAKE_MATCH_1}")
endforeach()
string(REGEX REPLACE "=[0-9-]+" "" release_versions "${releases}")
if(NOT versions STREQUAL release_versions)
    message(FATAL_ERROR "the changelog's versions are ${versions}, the readme's ${release_versions}")
endif()

# lintian: no error and no warning but those the package's overrides give a reason for.
run_tool(COMMAND lintian --fail-on error,warning --display-info --show-overrides "${PACKAGE_FILE}" OUTPUT lint)
message(STATUS "lintian:\n${lint}")
