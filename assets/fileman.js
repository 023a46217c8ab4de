// The file manager: the user's files with their buttons, deleting, and the upload box.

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
