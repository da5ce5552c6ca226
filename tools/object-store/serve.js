#!/usr/bin/env node
// The object store of the tests and of `make run`: s3rver over a folder,
// with one bucket, on 127.0.0.1. s3rver itself checks only the older
// signature form, so every request passes through a check of its AWS
// Signature Version 4 (the credentials are s3rver's own, S3RVER/S3RVER)
// before s3rver sees it; an unsigned or wrongly signed request is refused
// with SignatureDoesNotMatch.
//
//   node serve.js <folder> <port, 0 for any> <bucket>
// prints "S3rver listening on 127.0.0.1:<port>" once it listens. With
// ZEMVO_STORE_RATE set (bytes a second) the store is reached through a
// loopback relay that moves no more than that each way on a connection,
// so a test can watch a transfer while it runs.
'use strict';

const crypto = require('crypto');
const net = require('net');
const S3rver = require('s3rver');
const S3Error = require('s3rver/lib/models/error');

const ACCESS_KEY = 'S3RVER';
const SECRET = 'S3RVER';

function rfc3986(text) {
  return encodeURIComponent(text).replace(/[!'()*]/g, c => '%' + c.charCodeAt(0).toString(16).toUpperCase());
}

function canonicalQuery(raw) {
  if (!raw) return '';
  return raw
    .split('&')
    .filter(Boolean)
    .map(item => {
      const at = item.indexOf('=');
      const key = decodeURIComponent((at < 0 ? item : item.slice(0, at)).replace(/\+/g, ' '));
      const value = at < 0 ? '' : decodeURIComponent(item.slice(at + 1).replace(/\+/g, ' '));
      return [rfc3986(key), rfc3986(value)];
    })
    .sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : a[1] < b[1] ? -1 : a[1] > b[1] ? 1 : 0))
    .map(([k, v]) => `${k}=${v}`)
    .join('&');
}

function hmac(key, text) {
  return crypto.createHmac('sha256', key).update(text).digest();
}

function refuse(why) {
  throw new S3Error('SignatureDoesNotMatch', `The request signature does not match: ${why}.`);
}

function checkSignatureV4(ctx) {
  const auth = ctx.get('Authorization');
  const match = /^AWS4-HMAC-SHA256 Credential=([^/]+)\/(\d{8})\/([^/]+)\/s3\/aws4_request, ?SignedHeaders=([a-z0-9;-]+), ?Signature=([0-9a-f]{64})$/.exec(auth);
  if (!match) refuse('no Signature Version 4 authorization');
  const [, accessKey, day, region, signedHeaders, signature] = match;
  if (accessKey !== ACCESS_KEY) throw new S3Error('InvalidAccessKeyId', 'The access key is not known.');
  const amzDate = ctx.get('x-amz-date');
  const payloadHash = ctx.get('x-amz-content-sha256');
  if (!amzDate.startsWith(day) || !payloadHash) refuse('date or payload hash missing');
  const names = signedHeaders.split(';');
  if (!names.includes('host') || !names.includes('x-amz-date') || !names.includes('x-amz-content-sha256'))
    refuse('host, date and payload hash must be signed');
  const headers = names.map(name => `${name}:${ctx.get(name).trim().replace(/ +/g, ' ')}\n`).join('');
  const url = ctx.req.url;
  const q = url.indexOf('?');
  const path = q < 0 ? url : url.slice(0, q);
  const query = q < 0 ? '' : url.slice(q + 1);
  const canonical = [ctx.method, path, canonicalQuery(query), headers, signedHeaders, payloadHash].join('\n');
  const scope = `${day}/${region}/s3/aws4_request`;
  const toSign = ['AWS4-HMAC-SHA256', amzDate, scope, crypto.createHash('sha256').update(canonical).digest('hex')].join('\n');
  let key = hmac('AWS4' + SECRET, day);
  key = hmac(key, region);
  key = hmac(key, 's3');
  key = hmac(key, 'aws4_request');
  const expected = hmac(key, toSign).toString('hex');
  if (!crypto.timingSafeEqual(Buffer.from(expected), Buffer.from(signature))) refuse('wrong signature');
}

const [folder, port, bucket] = process.argv.slice(2);
const server = new S3rver({
  directory: folder,
  address: '127.0.0.1',
  port: Number(port || 0),
  silent: true,
  configureBuckets: [{ name: bucket || 'zemvo-files', configs: [] }],
});
// After s3rver's logger, before everything else.
server.middleware.splice(1, 0, (ctx, next) => {
  checkSignatureV4(ctx);
  return next();
});
// Passes bytes on no faster than `rate` a second: a reading side pauses
// for as long as its last chunk should have taken.
function throttled(from, to, rate) {
  from.on('data', chunk => {
    to.write(chunk);
    from.pause();
    setTimeout(() => from.resume(), Math.ceil((chunk.length * 1000) / rate));
  });
  from.on('end', () => to.end());
  from.on('error', () => to.destroy());
}

function relay(storePort, rate, ready) {
  const relayServer = net.createServer(client => {
    const store = net.connect(storePort, '127.0.0.1');
    throttled(client, store, rate);
    throttled(store, client, rate);
    client.on('close', () => store.destroy());
    store.on('close', () => client.destroy());
  });
  relayServer.listen(0, '127.0.0.1', () => ready(relayServer.address()));
}

const rate = Number(process.env.ZEMVO_STORE_RATE || 0);
server.run((err, address) => {
  if (err) {
    console.error(`object store: ${err.message}`);
    process.exit(1);
  }
  if (rate > 0) {
    relay(address.port, rate, outer => console.log(`S3rver listening on ${outer.address}:${outer.port}`));
    return;
  }
  console.log(`S3rver listening on ${address.address}:${address.port}`);
});
for (const signal of ['SIGTERM', 'SIGINT']) process.on(signal, () => server.close(() => process.exit(0)));
