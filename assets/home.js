// The home page: the running show, the last upload, and the upload box.

function showLastFile() {
  callServer('getLastFile', {}, function (name) {
    $('#rec-pres').text(name === '' ? 'no file' : name);
  });
}

function setup_home() {
  if (lastver_avail) {
    $('.download').show();
    $('.download .ver').text(brevoldtemberlo_last_version);
    $('.download button').on('click', function () { window.open(brevoldtemberlo_download_url); });
  }
  $('.menu-btn[module="home"]').addClass('menu-btn-active');
  setupNotice('home');
  setupUpload($('.upload'), showLastFile);
  showLastFile();  // the frame's first, empty load may have come before this code ran

  $('.recent button').on('click', function () {
    callServer('StartPresent', { pfile: $('#rec-pres').text() }, function (answer) {
      if (answer === 'Ok') GoModule('present');
      else alert(answer);
    });
  });
  $('#stop-btn').on('click', function () {
    callServer('StopPresent', {}, function (answer) {
      if (answer === 'Ok') GoModule('fileman');
      else alert('You can not stop presentation !');
    });
  });

  callServer('GetCurrPresRecEx', {}, function (rec) {
    if (rec.PresName === 'none') {
      $('.current').hide();
      return;
    }
    $('#curr-pres').text(rec.PresName);
    $('#curr-user').text(rec.CurrUser);
    $('.current img').attr('src', slideAddress(rec.PresName, 1));
  });
}
