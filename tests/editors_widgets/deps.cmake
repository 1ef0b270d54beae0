list(APPEND extra_deps pd_app Qt6::Widgets Qt6::Test)
