$('.menu-btn[module="fileman"]').addClass('menu-btn-active');
setup_fileman();
