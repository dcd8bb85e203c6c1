# The program's resources, compiled into anchortrawler_window and found as :/resources/<TYPE>/<NAME>.
qt_add_resources(anchortrawler_window "anchortrawler_resources"
    PREFIX "/resources"
    BASE "${PROJECT_SOURCE_DIR}/resources"
    FILES
        "${PROJECT_SOURCE_DIR}/resources/QORV/ANCHORTRAWLER"
        "${PROJECT_SOURCE_DIR}/resources/VCLSTYLE/CHARCOALDARKSLATE"
        "${PROJECT_SOURCE_DIR}/resources/RCDATA/BANNER"
        "${PROJECT_SOURCE_DIR}/resources/ICON/MAINICON/16.png"
        "${PROJECT_SOURCE_DIR}/resources/ICON/MAINICON/32.png"
        "${PROJECT_SOURCE_DIR}/resources/ICON/MAINICON/48.png"
        "${PROJECT_SOURCE_DIR}/resources/ICON/MAINICON/64.png")

# The icon sizes that are installed into the hicolor theme.
set(ANCHORTRAWLER_ICON_SIZES 16 32 48 64)
