list(APPEND extra_deps pd_devsim)
