setup_home();
