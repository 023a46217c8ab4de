$('.menu-btn[module="present"]').addClass('menu-btn-active');
setup_present();
