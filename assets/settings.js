// The settings page: the server port and the user accounts. Delivered to administrators only.

function loadUsers() {
  callServer('getUserList', {}, function (users) {
    var body = $('#ulist tbody').empty();
    $.each(users, function (i, user) {
      $('<tr></tr>')
        .append($('<td></td>').text(user.UserName))
        .append($('<td></td>').text(user.UserIsAdmin ? 'X' : ''))
        .appendTo(body);
    });
  });
}

// An answer other than "Ok" to a change of the accounts is the server's refusal.
function afterUserChange(answer) {
  if (answer === 'Ok') loadUsers();
  else showNotice(answer);
}

$(function () {
  setupNotice('settings');
  var rows = $('#ulist tbody');
  rows.on('click', 'tr', function () {
    var cells = $(this).children('td');
    $('#uname').val(cells.eq(0).text());
    $('#aright').prop('checked', cells.eq(1).text() === 'X');
  });
  rows.on('mouseenter mouseleave', 'tr', function () { $(this).toggleClass('hover'); });
  loadUsers();

  callServer('GetConfig', {}, function (settings) {
    $('#awinauth').prop('checked', settings.AllowWinAuth);
    $('#servport').val(settings.ServerPort);
  });

  $('#uadd').on('click', function () {
    callServer('UpdateUser', {
      User: $('#uname').val(), Password: $('#upass').val(), isAdmin: $('#aright').prop('checked'),
    }, afterUserChange);
  });
  $('#udel').on('click', function () {
    callServer('DelUser', { User: $('#uname').val() }, afterUserChange);
  });
  $('#gsave').on('click', function () {
    callServer('SetConfig', { AllowWinAuth: $('#awinauth').prop('checked'), ServerPort: $('#servport').val() },
      function (answer) {
        if (answer !== 'Ok') alert(answer);
      });
  });
});
