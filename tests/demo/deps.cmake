list(APPEND extra_deps pd_app pd_core pd_devsim pd_platform_qt Qt6::Widgets Qt6::Test Qt6::Core Qt6::Network)
