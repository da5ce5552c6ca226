// The identity provider of the tests and the demo: an OpenID Connect
// provider on 127.0.0.1 over HTTPS, with a test authority of its own made at
// start, one confidential client, and users from a file who sign in on its
// page with their name and password.
//
//   node provider.mjs --state DIR --users FILE --client-id ID
//        --client-secret SECRET --redirect URI [--port N]
//        [--authority-cert PEM --authority-key PEM] [--id-token-alg RS256]
//
// DIR is made 0700; the authority's key and the server key are 0600 in it.
// FILE is a JSON array of {"name", "password", "email"}. When ready it prints
// one line of JSON: {"port", "issuer", "ca"} (ca: the authority's PEM file).
//
// ID tokens are signed with the client secret (HS256), so the client and the
// messaging server can both check them; with --id-token-alg RS256 they are
// signed with an RSA key made at start and published at /jwks. For the
// refusal tests, POST /_test/tamper {"iss"?, "aud"?, "nonce"?, "expiresIn"?,
// "secret"?, "otherKey"?} rewrites the next ID token the token endpoint hands
// out (re-signed with "secret" when given, else with the client secret; an
// RS256 token with the provider's key, or with "otherKey" a fresh key under
// the same key id); POST /_test/sessions
// answers {"sessions": n}, the number of live sign-in sessions.
import { execFileSync } from 'node:child_process';
import { createHmac, createSign, generateKeyPairSync, randomBytes } from 'node:crypto';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import querystring from 'node:querystring';

import Provider from 'oidc-provider';

function parseArgs(argv) {
  const args = { port: 0, redirect: [] };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    const value = argv[i + 1];
    if (value === undefined) throw new Error(`missing value for ${argv[i]}`);
    if (key === 'redirect') args.redirect.push(value);
    else args[key.replace(/-([a-z])/g, (_, c) => c.toUpperCase())] = value;
  }
  for (const needed of ['state', 'users', 'clientId', 'clientSecret']) {
    if (!args[needed]) throw new Error(`--${needed} is required`);
  }
  if (args.redirect.length === 0) throw new Error('--redirect is required');
  return args;
}

// A private directory, 0700 from its creation.
function privateDirectory(dir) {
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  fs.chmodSync(dir, 0o700);
  return dir;
}

function openssl(args) {
  // umask 077 keeps every key openssl writes private from its creation.
  execFileSync('openssl', args, { stdio: ['ignore', 'ignore', 'pipe'] });
}

// A test authority (the given one, else a new one) and a server certificate
// for 127.0.0.1 signed by it.
function makeAuthority(dir, given) {
  const file = (name) => path.join(dir, name);
  const previous = process.umask(0o077);
  try {
    if (given.cert) {
      fs.copyFileSync(given.cert, file('ca.pem'));
      fs.copyFileSync(given.key, file('ca.key'));
    } else openssl(['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
      '-keyout', file('ca.key'), '-out', file('ca.pem'), '-days', '2', '-subj', '/CN=Zemvo test identity authority',
      '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign']);
    openssl(['req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
      '-keyout', file('server.key'), '-out', file('server.csr'), '-subj', '/CN=127.0.0.1']);
    fs.writeFileSync(file('server.ext'),
      'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n', { mode: 0o600 });
    openssl(['x509', '-req', '-in', file('server.csr'), '-CA', file('ca.pem'), '-CAkey', file('ca.key'),
      '-CAcreateserial', '-out', file('server.pem'), '-days', '2', '-extfile', file('server.ext')]);
  } finally {
    process.umask(previous);
  }
  return { ca: file('ca.pem'), key: fs.readFileSync(file('server.key')), cert: fs.readFileSync(file('server.pem')) };
}

function loadUsers(file) {
  const users = new Map();
  for (const user of JSON.parse(fs.readFileSync(file, 'utf8'))) users.set(user.name, user);
  return users;
}

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function page(title, body) {
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>
input,button{font-family:inherit}
body{font-family:"DejaVu Sans",sans-serif;background:#f3f5f8;margin:0;display:flex;justify-content:center}
main{background:#fff;margin-top:48px;padding:32px 40px;border-radius:8px;box-shadow:0 1px 4px #0002;width:320px}
h1{font-size:20px;margin:0 0 20px}label{display:block;font-size:13px;color:#444;margin-top:12px}
input{box-sizing:border-box;width:100%;padding:8px;font-size:15px;margin-top:4px;border:1px solid #bbb;border-radius:4px}
button{margin-top:20px;width:100%;padding:10px;font-size:15px;background:#2d6cdf;color:#fff;border:0;border-radius:4px}
.error{color:#b00020;font-size:13px;margin-top:12px}
</style></head><body><main>${body}</main></body></html>`;
}

function loginPage(uid, error) {
  return page('Sign in', `<h1>Sign in to your organisation</h1>
<form method="post" action="/interaction/${escapeHtml(uid)}/login" autocomplete="off">
<label for="login">User name</label><input id="login" name="login" autofocus>
<label for="password">Password</label><input id="password" name="password" type="password">
${error ? `<div class="error" id="error">${escapeHtml(error)}</div>` : ''}
<button id="submit" type="submit">Sign in</button></form>`);
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > 65536) {
        reject(new Error('body too large'));
        req.destroy();
      } else {
        chunks.push(chunk);
      }
    });
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

function base64url(buffer) {
  return Buffer.from(buffer).toString('base64url');
}

// The ID token with the tamper's changes, signed again as it was signed.
function rewriteIdToken(token, tamper, clientSecret, signingKey) {
  const [headerPart, payloadPart] = token.split('.');
  const original = JSON.parse(Buffer.from(headerPart, 'base64url').toString('utf8'));
  const payload = JSON.parse(Buffer.from(payloadPart, 'base64url').toString('utf8'));
  for (const key of ['iss', 'aud', 'nonce']) {
    if (key in tamper) payload[key] = tamper[key];
  }
  if ('expiresIn' in tamper) payload.exp = Math.floor(Date.now() / 1000) + tamper.expiresIn;
  const body = base64url(JSON.stringify(payload));
  if (original.alg === 'RS256') {
    const header = base64url(JSON.stringify({ alg: 'RS256', typ: 'JWT', kid: original.kid }));
    const key = tamper.otherKey ? generateKeyPairSync('rsa', { modulusLength: 2048 }).privateKey : signingKey;
    const signature = createSign('RSA-SHA256').update(`${header}.${body}`).sign(key);
    return `${header}.${body}.${base64url(signature)}`;
  }
  const header = base64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));
  const signature = createHmac('sha256', tamper.secret ?? clientSecret).update(`${header}.${body}`).digest();
  return `${header}.${body}.${base64url(signature)}`;
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const state = privateDirectory(args.state);
  const users = loadUsers(args.users);
  const authority = makeAuthority(state, { cert: args.authorityCert, key: args.authorityKey });
  let tamper = null;
  const sessions = new Set();

  const server = https.createServer({ key: authority.key, cert: authority.cert });
  await new Promise((resolve) => server.listen(Number(args.port), '127.0.0.1', resolve));
  const { port } = server.address();
  const issuer = `https://127.0.0.1:${port}`;

  const idTokenAlg = args.idTokenAlg ?? 'HS256';
  if (!['HS256', 'RS256'].includes(idTokenAlg)) throw new Error(`unknown --id-token-alg ${idTokenAlg}`);
  // The signing key lives in memory only, for this run.
  const signingKey = generateKeyPairSync('rsa', { modulusLength: 2048 }).privateKey;
  const signingJwk = { ...signingKey.export({ format: 'jwk' }), kid: randomBytes(8).toString('hex'), use: 'sig', alg: 'RS256' };
  const provider = new Provider(issuer, {
    jwks: { keys: [signingJwk] },
    clients: [{
      client_id: args.clientId,
      client_secret: args.clientSecret,
      redirect_uris: args.redirect,
      grant_types: ['authorization_code', 'refresh_token'],
      response_types: ['code'],
      application_type: 'native', // the program's own redirect scheme
      id_token_signed_response_alg: idTokenAlg,
      token_endpoint_auth_method: 'client_secret_post',
    }],
    enabledJWA: { idTokenSigningAlgValues: ['HS256', 'RS256'] },
    pkce: { required: () => true },
    conformIdTokenClaims: false, // the e-mail address travels in the ID token
    scopes: ['openid', 'email', 'profile', 'offline_access'],
    claims: { email: ['email', 'email_verified'], profile: ['name'] },
    cookies: { keys: [randomBytes(32).toString('hex')] },
    features: {
      devInteractions: { enabled: false },
      revocation: { enabled: true },
      rpInitiatedLogout: {
        enabled: true,
        logoutSource: async (ctx, form) => {
          ctx.body = page('Sign out', `<h1>Signing out</h1>${form}
<script>document.forms[0].insertAdjacentHTML('beforeend','<input type="hidden" name="logout" value="yes">');document.forms[0].submit();</script>`);
        },
        postLogoutSuccessSource: async (ctx) => { ctx.body = page('Signed out', '<h1>You are signed out.</h1>'); },
      },
    },
    issueRefreshToken: async (ctx, client) => client.grantTypeAllowed('refresh_token'),
    findAccount: async (ctx, id) => {
      const user = users.get(id);
      if (!user) return undefined;
      return {
        accountId: id,
        claims: async () => ({ sub: id, email: user.email, email_verified: true, name: user.name }),
      };
    },
    interactions: { url: (ctx, interaction) => `/interaction/${interaction.uid}` },
    ttl: { IdToken: 600, AccessToken: 600, AuthorizationCode: 120, Session: 86400, Grant: 86400, Interaction: 600 },
    renderError: async (ctx, out) => {
      ctx.type = 'html';
      ctx.body = page('Error', `<h1>Sign-in error</h1><div class="error">${escapeHtml(out.error)}: ${escapeHtml(out.error_description ?? '')}</div>`);
    },
  });
  provider.proxy = false;

  // Tamper with the next ID token the token endpoint hands out.
  provider.use(async (ctx, next) => {
    await next();
    if (ctx.path === '/token' && tamper && ctx.status === 200 && ctx.body?.id_token) {
      ctx.body = { ...ctx.body, id_token: rewriteIdToken(ctx.body.id_token, tamper, args.clientSecret, signingKey) };
      tamper = null;
    }
  });
  provider.on('session.saved', (session) => sessions.add(session.jti));
  provider.on('session.destroyed', (session) => sessions.delete(session.jti));

  async function interaction(req, res, uid, action) {
    const details = await provider.interactionDetails(req, res);
    if (details.uid !== uid) throw new Error('interaction does not match');
    if (details.prompt.name === 'login') {
      if (action !== 'login') {
        res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
        res.end(loginPage(uid, ''));
        return;
      }
      const form = querystring.parse(await readBody(req));
      const user = users.get(String(form.login ?? ''));
      if (!user || user.password !== String(form.password ?? '')) {
        res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
        res.end(loginPage(uid, 'The user name or the password is wrong.'));
        return;
      }
      await provider.interactionFinished(req, res, { login: { accountId: user.name } }, { mergeWithLastSubmission: false });
      return;
    }
    // The only client is the organisation's own: consent is granted.
    const grant = details.grantId
      ? await provider.Grant.find(details.grantId)
      : new provider.Grant({ accountId: details.session.accountId, clientId: details.params.client_id });
    grant.addOIDCScope(String(details.params.scope ?? 'openid'));
    const grantId = await grant.save();
    await provider.interactionFinished(req, res, { consent: { grantId } }, { mergeWithLastSubmission: true });
  }

  async function testControl(req, res, name) {
    const body = await readBody(req);
    if (name === 'tamper') {
      const changes = JSON.parse(body || '{}');
      tamper = Object.keys(changes).length > 0 ? changes : null;
    }
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify({ sessions: sessions.size }));
  }

  const callback = provider.callback();
  server.on('request', (req, res) => {
    const url = new URL(req.url, issuer);
    const match = url.pathname.match(/^\/interaction\/([A-Za-z0-9_-]+)(?:\/(login))?$/);
    const control = url.pathname.match(/^\/_test\/(tamper|sessions)$/);
    let handled = null;
    if (match) handled = interaction(req, res, match[1], req.method === 'POST' ? match[2] : undefined);
    else if (control && req.method === 'POST') handled = testControl(req, res, control[1]);
    if (!handled) {
      callback(req, res);
      return;
    }
    handled.catch((error) => {
      if (!res.headersSent) res.writeHead(400, { 'content-type': 'text/plain' });
      res.end(`error: ${error.message}`);
    });
  });

  process.stdout.write(`${JSON.stringify({ port, issuer, ca: authority.ca })}\n`);
  const stop = () => server.close(() => process.exit(0));
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  process.stdin.on('end', stop); // the starter went away
  process.stdin.resume();
}

main().catch((error) => {
  process.stderr.write(`identity provider: ${error.stack ?? error}\n`);
  process.exit(1);
});
