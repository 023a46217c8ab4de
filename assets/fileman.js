// The file manager: the user's files with their buttons, deleting, and the upload box.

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

// The upload form posts into the hidden frame while the progress is polled once a second. `box`
// keeps the state; `refresh` runs when the upload's answer has arrived.
function setupUpload(box, refresh) {
  var form = $('#fileupload');
  var progress = $('#uprogress');
  var state = { finished: true, timer: null };
  box.data('upload', state);

  function poll() {
    state.timer = null;
    if (state.finished) return;
    callServer('GetFileUploadProgress', { dl_id: form.find('input[name="dl_id"]').val() }, function (p) {
      if (state.finished) return;  // the answer came after the upload: the box stays hidden
      if (p.fSize > 0) {
        var percent = Math.min(100, Math.max(0, Math.floor(p.uSize * 100 / p.fSize)));
        progress.show().text(percent + '%');
      }
      state.timer = setTimeout(poll, 1000);
    });
  }

  form.find('input[type="file"]').on('change', function () {
    if (this.value === '') return;
    clearTimeout(state.timer);
    state.timer = setTimeout(poll, 1000);
    state.finished = false;
    form.trigger('submit');
  });

  $('#hframe').on('load', function () {
    state.finished = true;
    progress.hide();
    clearTimeout(state.timer);
    state.timer = null;
    var answer = frameText(this);
    if (answer !== 'Ok') showNotice(answer);  // a refused upload: the server says why
    form[0].reset();  // so that choosing the same file again is a change
    refresh();
  });
}

// The text of the answer in the hidden frame; empty while it holds no answer of the station.
function frameText(frame) {
  try {
    var body = frame.contentDocument && frame.contentDocument.body;
    return body ? $.trim($(body).text()) : '';
  } catch (e) {
    return '';  // a page of the browser's own (a broken connection) cannot be read
  }
}

function reloadFileList() {
  callServer('getFileList', {}, function (files) {
    var body = $('.filelist tbody').empty();
    var label = $('#stringholder #present').text();
    $.each(files, function (i, file) {
      $('<tr></tr>')
        .append($('<td></td>').append('<input type="checkbox" />'))
        .append($('<td class="filename"></td>').text(file.filename))
        .append($('<td></td>').text(file.filesize))
        .append($('<td></td>').text(file.filetime))
        .append($('<td></td>').append($('<button type="button"></button>').text(label)))
        .appendTo(body);
    });
  });
}

// The list the server reads: each name in double quotes, a quote inside a name doubled, the names
// separated by single commas.
function quotedNames(names) {
  return $.map(names, function (name) { return '"' + name.replace(/"/g, '""') + '"'; }).join(',');
}

function setup_fileman() {
  setupNotice('fileman');
  setupUpload($('.fileman'), reloadFileList);

  $('.del-file-btn').on('click', function () {
    var names = [];
    $('.filelist tbody tr').each(function () {
      if ($(this).find('input[type="checkbox"]').prop('checked')) names.push($(this).find('.filename').text());
    });
    if (names.length === 0) return;
    callServer('DeleteFiles', { files: quotedNames(names) }, function (answer) {
      if (answer === 'Ok') reloadFileList();
      else alert(answer);
    });
  });

  var rows = $('.filelist tbody');
  rows.on('click', 'button', function () {
    var name = $(this).closest('tr').find('.filename').text();
    callServer('StartPresent', { pfile: name }, function (answer) {
      if (answer === 'Ok') GoModule('present');
      else alert(answer);
    });
  });
  rows.on('mouseenter mouseleave', 'button', function () { $(this).toggleClass('menu-active'); });

  reloadFileList();
}
