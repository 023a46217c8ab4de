// The presentation remote: status bar, thumbnails, the large picture and the buttons that step the show.

function showStatus(status) {
  $('#fnm').text(status.PresName);
  $('#scnt').text(status.CurrSlide + '/' + status.SlideCount);
  $('#cclicks').text(status.CurrClick + '/' + status.ClickCount);
  var picture = $('.pres-main img');
  if (picture.length) picture.attr('src', slideAddress(status.PresName, status.CurrSlide));
  $('.pres-thumbs .thumb-cntr').removeClass('sel-slide').filter(function () {
    return $(this).data('slide') === status.CurrSlide;
  }).addClass('sel-slide');
}

function addThumbnail(column, presName, idx) {
  var thumb = $('<div class="thumb-cntr"></div>')
    .data('slide', idx)
    .append('<img alt="" />')
    .append($('<span class="sl-num"></span>').text(idx))
    .appendTo(column);
  callServer('MakeImg', { Idx: idx }, function (answer) {
    if (answer !== 'Ok') return;
    var address = slideAddress(presName, idx);
    thumb.find('img').attr('src', address);
    // The large picture asked for this slide before its picture existed: ask again.
    var picture = $('.pres-main img');
    if (picture.attr('src') === address && !(picture[0].complete && picture[0].naturalWidth > 0)) {
      picture.removeAttr('src').attr('src', address);
    }
  });
}

function buildPage(status) {
  var column = $('.pres-thumbs').empty();
  var main = $('.pres-main').empty();
  if (status.PresName === 'none') {
    $('<div></div>').css('text-align', 'center').append($('<h1></h1>').text($('#nopres').text())).appendTo(main);
    showStatus(status);
    return;
  }
  for (var i = 1; i <= status.SlideCount; i++) addThumbnail(column, status.PresName, i);
  main.append('<img alt="" />');
  showStatus(status);
}

function setup_present() {
  setupNotice('present');
  var thumbs = $('.pres-thumbs');
  thumbs.on('mouseenter mouseleave', '.thumb-cntr', function () { $(this).toggleClass('hover-slide'); });
  thumbs.on('click', '.thumb-cntr', function () {
    callServer('GoSlide', { Idx: $(this).data('slide') }, showStatus);
  });
  $('#skip-anim').on('click', function () { callServer('SkipAnimation', {}, showStatus); });
  $('#next').on('click', function () { callServer('Next', {}, showStatus); });
  $('.pres-main').on('click', function () { callServer('Next', {}, showStatus); });
  $('#stop').on('click', function () {
    callServer('StopPresent', {}, function (answer) {
      if (answer === 'Ok') GoModule('fileman');
      else alert('You can not stop presentation !');
    });
  });
  callServer('GetCurrPresRec', {}, buildPage);
}
