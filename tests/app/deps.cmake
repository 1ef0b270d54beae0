list(APPEND extra_deps pd_platform_qt pd_devsim Qt6::Widgets Qt6::Test)
