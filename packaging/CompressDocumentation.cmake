# Run by CPack on its staging folder before the package is made: manual pages and the changelog are
# compressed as Debian keeps them, at the best level and without a time stamp, so that the same
# sources give the same package.
file(GLOB_RECURSE anchortrawler_documents
    "${CPACK_TEMPORARY_DIRECTORY}/usr/share/man/*"
    "${CPACK_TEMPORARY_DIRECTORY}/usr/share/doc/*/changelog")
foreach(document IN LISTS anchortrawler_documents)
    if(document MATCHES "\\.gz$")
        continue()
    endif()
    execute_process(COMMAND gzip -9 -n -f "${document}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "gzip failed on ${document}")
    endif()
endforeach()
