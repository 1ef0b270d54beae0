list(APPEND extra_deps pd_devsim pd_server pd_comms pd_params pd_log pd_protocol pd_platform_qt Qt6::Core Qt6::Network)
