# The Debian package, made by `cpack -G DEB` in the build folder: everything `cmake --install`
# puts under /usr, with the libraries it needs found by dpkg-shlibdeps in the programs
# themselves. The Russian Qt translation is no library, so it is named by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmere)
set(CPACK_PACKAGE_VENDOR "Quillmere developers")
set(CPACK_PACKAGE_CONTACT "Quillmere developers <packages@quillmere.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "price list in a spreadsheet to static HTML pages")
# One argument, lines of at most 80 characters, none starting with a dot.
set(CPACK_PACKAGE_DESCRIPTION "Quillmere turns a price list kept in one worksheet of a workbook
(xlsx, xlsm, ods or xls) into a set of static HTML pages. Sections are marked
in the sheet by formatting only: a bold title starts a section, and its font
size tells a main section from a subsection. A desktop program edits the
projects; a command line converts several at once and rebuilds the pages
whenever a workbook is saved.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quillmere.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(QUILLMERE_UI)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
endif()
# libgsf is loaded only when a book needs it (workbook/GsfOnDemand.cpp), so dpkg-shlibdeps does
# not find it in the programs: the dependency is the one its package declares for the library.
get_filename_component(gsfFolder ${QUILLMERE_GSF_LIBRARY} REALPATH)
get_filename_component(gsfFolder ${gsfFolder} DIRECTORY)
execute_process(COMMAND dpkg-query -S ${gsfFolder}/${QUILLMERE_GSF_SONAME}
                OUTPUT_VARIABLE gsfOwner RESULT_VARIABLE gsfUnowned ERROR_QUIET)
if(NOT gsfUnowned AND gsfOwner MATCHES "^([^:]+:?[^:]*): ")
    execute_process(COMMAND dpkg-query --control-show ${CMAKE_MATCH_1} shlibs
                    OUTPUT_VARIABLE gsfShlibs ERROR_QUIET)
    # A shlibs line is "<name> <version> <dependency>" for the library lib<name>.so.<version>.
    string(REGEX REPLACE "^lib(.+)\\.so\\.([0-9]+)$" "lib\\1 \\2 " gsfShlibsKey
           ${QUILLMERE_GSF_SONAME})
    string(REGEX MATCH "(^|\n)${gsfShlibsKey}[^\n]+" gsfLine "${gsfShlibs}")
    string(STRIP "${gsfLine}" gsfLine)
    string(LENGTH "${gsfShlibsKey}" gsfKeyLength)
    if(gsfLine)
        string(SUBSTRING "${gsfLine}" ${gsfKeyLength} -1 gsfDependency)
        list(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS "${gsfDependency}")
        list(JOIN CPACK_DEBIAN_PACKAGE_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
    endif()
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
