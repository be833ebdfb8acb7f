// Reads a document's merged image with ag-psd, without the layers' pixels.
//
//   NODE_PATH=FOLDER/node_modules node ag_psd_merged.js FILE
//
// Prints the seconds the file read and the decode took in this process, and
// the bytes of the RGBA picture decoded, as name=value fields.
'use strict';
const fs = require('fs');
const agPsd = require('ag-psd');

// No canvas in Node: ag-psd needs only a place for the merged picture.
agPsd.initializeCanvas(
    () => { throw new Error('no canvas here'); },
    (width, height) => ({ width, height, data: new Uint8ClampedArray(width * height * 4) }));

const start = process.hrtime.bigint();
const psd = agPsd.readPsd(fs.readFileSync(process.argv[2]),
    { skipLayerImageData: true, skipThumbnail: true, useImageData: true });
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
if (!psd.imageData)
    throw new Error('no merged image was read');
console.log(`seconds=${seconds.toFixed(6)} bytes=${psd.imageData.data.length}`);
