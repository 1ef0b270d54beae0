list(APPEND extra_deps pd_platform_qt Qt6::Widgets Qt6::Test)
