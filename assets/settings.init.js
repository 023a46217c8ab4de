$('.menu-btn[module="settings"]').addClass('menu-btn-active');
$('.smenu-item').on('click', function () {
  var section = $(this).attr('settssec');
  $('.setts-main').filter(function () { return $(this).attr('settssec') !== section; }).hide();
  $('.smenu-item').not(this).removeClass('smenu-item-active');
  $('.setts-main').filter(function () { return $(this).attr('settssec') === section; }).show();
  $(this).addClass('smenu-item-active');
});
$('.smenu-item').on('mouseenter mouseleave', function () { $(this).toggleClass('smenu-item-hover'); });
