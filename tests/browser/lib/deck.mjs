// Small presentation packages for the browser tests: a zip (stored, no compression) holding the
// parts of a .pptx that the station's stand-in presentation application reads.

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let crc = 0xFFFFFFFF;
  for (const b of bytes) crc = crcTable[(crc ^ b) & 0xFF] ^ (crc >>> 8);
  return (crc ^ 0xFFFFFFFF) >>> 0;
}

// entries: [{ name, data (string or Buffer) }] -> Buffer with a zip archive.
export function zip(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const entry of entries) {
    const name = Buffer.from(entry.name, 'utf8');
    const data = Buffer.isBuffer(entry.data) ? entry.data : Buffer.from(entry.data, 'utf8');
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);       // version needed
    local.writeUInt16LE(0x0800, 6);   // names in UTF-8
    local.writeUInt16LE(0, 8);        // stored
    local.writeUInt32LE(0x00210000, 10);  // 1980-01-01 00:00
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(name.length, 26);
    locals.push(local, name, data);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x0800, 8);
    central.writeUInt32LE(0x00210000, 12);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(name.length, 28);
    central.writeUInt32LE(offset, 42);
    centrals.push(central, name);
    offset += local.length + name.length + data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

function slideXml(title, clicks) {
  const effects = Array.from({ length: clicks }, (_, k) =>
    `<p:par><p:cTn id="${10 + k}" nodeType="clickEffect" presetClass="entr"/></p:par>`).join('');
  const timing = clicks === 0 ? '' :
    '<p:timing><p:tnLst><p:par><p:cTn id="1" nodeType="tmRoot"><p:childTnLst><p:seq>' +
    `<p:cTn id="2" nodeType="mainSeq"><p:childTnLst>${effects}</p:childTnLst></p:cTn>` +
    '</p:seq></p:childTnLst></p:cTn></p:par></p:tnLst></p:timing>';
  return '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' +
    '<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" ' +
    'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree>' +
    '<p:sp><p:nvSpPr><p:cNvPr id="2" name="Title"/><p:cNvSpPr/><p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr>' +
    `<p:txBody><a:p><a:r><a:t>${title}</a:t></a:r></a:p></p:txBody></p:sp>` +
    `</p:spTree></p:cSld>${timing}</p:sld>`;
}

// A deck of `clicks.length` slides; slide i has clicks[i] click animations. `padding` bytes of
// incompressible filler make the file as large as a test needs.
export function makeDeck({ clicks = [0, 0, 0], padding = 0 } = {}) {
  const entries = [{
    name: '[Content_Types].xml',
    data: '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>',
  }];
  clicks.forEach((count, i) => {
    entries.push({ name: `ppt/slides/slide${i + 1}.xml`, data: slideXml(`Slide ${i + 1}`, count) });
  });
  if (padding > 0) {
    const filler = Buffer.alloc(padding);
    let x = 0x2545F491;
    for (let i = 0; i < padding; i++) {
      x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
      filler[i] = x & 0xFF;
    }
    entries.push({ name: 'ppt/media/filler.bin', data: filler });
  }
  return zip(entries);
}

// The file input's payload for Playwright's setInputFiles.
export function deckFile(name, options) {
  return { name, mimeType: 'application/vnd.openxmlformats-officedocument.presentationml.presentation',
    buffer: makeDeck(options) };
}
