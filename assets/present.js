// The presentation remote: status bar, thumbnails, the large picture and the buttons that step the show.

// Posts the remote call `func` with `fields`; `done` receives the decoded answer. An answer that is
// not JSON is the server's failure text, which the notice bar shows.
function callServer(func, fields, done) {
  return $.post('/json', $.extend({ func: func }, fields), done, 'json').fail(function (xhr) {
    showNotice(xhr.responseText);
  });
}

// Shows a text of the server at the top of the page. "not Ok" is what every call of a session that
// is no longer logged in gets: the notice then offers the way back to the login form.
function showNotice(text) {
  text = $.trim(text || '');
  if (text === '') return;  // an aborted call (the page is being left) has nothing to say
  var notice = $('.notice');
  notice.find('.notice-text').text(text);
  notice.find('.notice-login').toggle(text === 'not Ok');
  notice.removeClass('hidden');
}

function setupNotice(module) {
  $('.notice').on('click', function () { $(this).addClass('hidden'); });
  $('.notice-login').on('click', function () { GoModule(module); });
}

function slideAddress(file, idx) {
  return '/getslide?file=' + encodeURIComponent(file) + '&idx=' + idx;
}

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
