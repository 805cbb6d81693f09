// Calls every operation of the OpenAPI document against a running server, with a valid request and
// with the usual wrong ones (no token, a role the guard refuses, a malformed body, an identifier
// that names nothing, another organization's record), and checks each answer against the document:
// the status must be documented for the operation, documented headers present and well-formed, the
// body valid against the documented schema. Fixtures are made through the API itself. Every
// refusal is asked again under Api-Version 2027-01-01, where it must be a problem (RFC 9457) with
// its honest status, valid against the document's Problem schema; GETs are also read under it, and
// must answer the shape the default version answered.
//   node tests/api/sweep.mjs <base-url> <openapi.json | openapi.yaml | URL of the document>
// POS_SWEEP_SUPERADMIN_EMAIL / _PASSWORD: a superadmin (no endpoint makes one) for the
// organization administration routes. Exit status 1 lists every mismatch and every documented
// operation that was never called.
import { randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import Ajv2020 from 'ajv/dist/2020.js';
import addFormats from 'ajv-formats';
import { parse as parseYaml } from 'yaml';

const [base, source] = process.argv.slice(2);
if (!base || !source) {
    console.error('usage: node tests/api/sweep.mjs <base-url> <openapi document path or URL>');
    process.exit(2);
}

async function loadDocument(where) {
    if (/^https?:/.test(where)) {
        const r = await fetch(where);
        if (!r.ok) throw new Error(`GET ${where}: ${r.status}`);
        return r.json();
    }
    const text = readFileSync(where, 'utf8');
    return where.endsWith('.json') ? JSON.parse(text) : parseYaml(text);
}

const doc = await loadDocument(source);
const METHODS = ['get', 'put', 'post', 'delete', 'patch', 'options', 'head', 'trace'];
const problems = [];  // every mismatch, as text
const called = new Set();
// requests made (of them under the newer contract), answer bodies checked against a schema, problems checked
const stats = { calls: 0, v2: 0, bodies: 0, problems: 0 };
const problem = (text) => problems.push(text);

// ---- the document: $refs, schemas, operations

function pointer(ref) {
    if (!ref.startsWith('#/')) throw new Error(`only local $refs are followed: ${ref}`);
    let node = doc;
    for (const raw of ref.slice(2).split('/')) {
        const key = raw.replace(/~1/g, '/').replace(/~0/g, '~');
        node = node?.[key];
        if (node === undefined) throw new Error(`$ref names nothing: ${ref}`);
    }
    return node;
}
// A response, parameter, header or request body: itself or what its $ref names.
function resolve(node) {
    const seen = new Set();
    while (node && typeof node.$ref === 'string') {
        if (seen.has(node.$ref)) throw new Error(`$ref loop at ${node.$ref}`);
        seen.add(node.$ref);
        node = pointer(node.$ref);
    }
    return node;
}

// Schemas are compiled against a copy of the document held under $defs of a schema of its own
// (ajv compiles that root, which must be a schema), with every local $ref pointing into it.
const DOC_ID = 'https://sweep.invalid/openapi.json';
function rebase(node) {
    if (Array.isArray(node)) return node.map(rebase);
    if (!node || typeof node !== 'object') return node;
    const out = {};
    for (const [k, v] of Object.entries(node))
        out[k] = k === '$ref' && typeof v === 'string' && v.startsWith('#/') ? `${DOC_ID}#/$defs/doc/${v.slice(2)}` : rebase(v);
    return out;
}
const ajv = new Ajv2020({ allErrors: true, strict: true, strictTypes: false, strictTuples: false, strictRequired: false });
addFormats(ajv);
// OpenAPI's own schema keywords are annotations here.
for (const keyword of ['example', 'discriminator', 'xml', 'externalDocs']) ajv.addKeyword(keyword);
ajv.addSchema({ $id: DOC_ID, $defs: { doc: rebase(doc) } });
const compiled = new Map();
function validator(schema, where) {
    const key = JSON.stringify(schema);
    if (!compiled.has(key)) {
        try {
            compiled.set(key, ajv.compile(rebase(schema)));
        } catch (e) {
            problem(`${where}: the schema does not compile: ${e.message}`);
            compiled.set(key, null);
        }
    }
    return compiled.get(key);
}
const errorText = (errors) =>
    (errors ?? []).slice(0, 6).map((e) => `${e.instancePath || '/'} ${e.message}${e.params ? ' ' + JSON.stringify(e.params) : ''}`).join('; ');

// "GET /api/v1/products/{id}" -> { op, template, regex, params }
const operations = new Map();
const elsewhere = [];  // operations with servers of their own: another listener, not swept here
for (const [template, rawItem] of Object.entries(doc.paths ?? {})) {
    const item = resolve(rawItem);
    for (const method of METHODS) {
        if (!item[method]) continue;
        const op = item[method];
        if (item.servers || op.servers) {
            elsewhere.push(`${method.toUpperCase()} ${template}`);
            continue;
        }
        const params = [...(item.parameters ?? []), ...(op.parameters ?? [])].map(resolve);
        operations.set(`${method.toUpperCase()} ${template}`, { template, op, params });
    }
}
const secured = (op) => (op.security ?? doc.security ?? []).some((req) => Object.keys(req).length > 0);

// ---- calling and checking

const fill = (template, params = {}) =>
    template.replace(/\{([^}]+)\}/g, (_, name) => {
        if (!(name in params)) throw new Error(`${template}: no value for {${name}}`);
        return encodeURIComponent(params[name]);
    });

function statusEntry(responses, status) {
    return responses?.[String(status)] ?? responses?.[`${String(status)[0]}XX`] ?? responses?.default;
}

function mediaFor(content, type) {
    if (!content) return undefined;
    const [major] = type.split('/');
    return content[type] ?? content[`${major}/*`] ?? content['*/*'];
}

function checkHeaders(where, headers, res) {
    for (const [name, raw] of Object.entries(headers ?? {})) {
        const h = resolve(raw);
        const value = res.headers.get(name);
        if (value === null) {
            if (h.required) problem(`${where}: documented header ${name} is missing`);
            continue;
        }
        if (!h.schema) continue;
        const t = resolve(h.schema).type;
        const typed = t === 'integer' || t === 'number' ? Number(value) : t === 'boolean' ? value === 'true' : value;
        const v = validator(h.schema, `${where} header ${name}`);
        if (v && !v(typed)) problem(`${where}: header ${name}: ${value}: ${errorText(v.errors)}`);
    }
}

function checkRequest(where, entry, { query, body, form }) {
    const { op, params } = entry;
    for (const name of Object.keys(query ?? {}))
        if (!params.some((p) => p.in === 'query' && p.name === name)) problem(`${where}: query parameter ${name} is not documented`);
    for (const p of params)
        if (p.in === 'query' && p.required && !(query && p.name in query)) problem(`${where}: required query parameter ${p.name} was not sent`);
    const rb = op.requestBody && resolve(op.requestBody);
    if (body !== undefined || form) {
        const type = form ? 'multipart/form-data' : 'application/json';
        const media = mediaFor(rb?.content, type);
        if (!media) return problem(`${where}: the document has no ${type} request body`);
        if (body !== undefined && media.schema) {
            const v = validator(media.schema, `${where} request body`);
            if (v && !v(body)) problem(`${where}: a request the server accepted is invalid by the document: ${errorText(v.errors)}`);
        }
    } else if (rb?.required) {
        problem(`${where}: the document requires a body, the server accepted none`);
    }
}

const V2_VERSION = '2027-01-01';
const problemSchema = { $ref: '#/components/schemas/Problem' };
// A refusal under the newer contract: a problem whose status is the answer's, naming the request,
// and for a malformed identifier the field in `errors`.
function checkProblem(where, res, type, json, field) {
    stats.problems++;
    if (type !== 'application/problem+json') return problem(`${where}: ${res.status} under ${V2_VERSION} answers ${type || 'no content type'}, not application/problem+json`);
    const v = validator(problemSchema, `${where} problem`);
    if (v && !v(json)) return problem(`${where}: not a problem: ${errorText(v.errors)} body: ${JSON.stringify(json).slice(0, 300)}`);
    if (json.status !== res.status) problem(`${where}: problem status ${json.status}, answered ${res.status}`);
    const id = res.headers.get('debug-id');
    if (!json.request_id || (id && json.request_id !== id)) problem(`${where}: request_id ${json.request_id}, debug-id ${id}`);
    if (field && !(json.errors ?? []).some((e) => e.field === field)) problem(`${where}: errors[] does not name ${field}: ${JSON.stringify(json)}`);
}
// Keys and kinds of a body, values left out; null matches anything.
function shapeOf(x) {
    if (x === null || x === undefined) return null;
    if (Array.isArray(x)) return x.length ? [shapeOf(x[0])] : [];
    if (typeof x === 'object') return Object.fromEntries(Object.keys(x).sort().map((k) => [k, shapeOf(x[k])]));
    return typeof x;
}
function sameShape(a, b) {
    if (a === null || b === null) return true;
    if (Array.isArray(a) || Array.isArray(b)) return Array.isArray(a) && Array.isArray(b) && (!a.length || !b.length || sameShape(a[0], b[0]));
    if (typeof a === 'object' || typeof b === 'object') {
        if (typeof a !== 'object' || typeof b !== 'object') return false;
        const keys = Object.keys(a);
        return keys.length === Object.keys(b).length && keys.every((k) => k in b && sameShape(a[k], b[k]));
    }
    return a === b;
}
const answeredShape = new Map();  // operation -> shape of its last valid answer under the default version

// One request. `expect` is the status the case is meant to get (a number, or a list); `label` names
// the case in reports. A refusal under the default version is asked again under 2027-01-01, where
// it must answer `v2` (default: the same status, unless that is 500, which must then be given);
// `field` is the input field its problem must name. Returns { status, body, headers, v2 }.
async function call(method, template, { params, query, body, raw, form, token, expect, label = 'valid', headers = {}, v2, field } = {}) {
    const options = { params, query, body, raw, form, token, v2, field };
    const key = `${method} ${template}`;
    const where = `${key} [${label}]`;
    const entry = operations.get(key);
    if (!entry) problem(`${key}: called but not in the document`);
    else called.add(key);

    let url = base + fill(template, params);
    if (query) url += '?' + new URLSearchParams(query).toString();
    const init = { method, headers: { ...headers }, signal: AbortSignal.timeout(20000) };
    if (token) init.headers.Authorization = `Bearer ${token}`;
    if (raw !== undefined) {
        init.headers['Content-Type'] = 'application/json';
        init.body = raw;
    } else if (body !== undefined) {
        init.headers['Content-Type'] = 'application/json';
        init.body = JSON.stringify(body);
    } else if (form) {
        init.body = form;
    }
    const res = await fetch(url, init);
    stats.calls++;
    const text = await res.text();
    const type = (res.headers.get('content-type') ?? '').split(';')[0].trim().toLowerCase();
    // Every answer names the contract version it was produced under.
    const asked = init.headers['Api-Version'] ?? '2026-12-21';
    const newer = asked === V2_VERSION;
    if (newer) stats.v2++;
    if (res.headers.get('api-version') !== asked) problem(`${where}: Api-Version ${res.headers.get('api-version')}, asked ${asked}`);
    let json;
    if (type.endsWith('json') && text !== '') {
        try {
            json = JSON.parse(text);
        } catch {
            problem(`${where}: ${res.status} says ${type} but the body is not JSON: ${text.slice(0, 200)}`);
        }
    }
    // 'error': any refusal (4xx or 5xx); the document says which, the case only that it is refused.
    const expected = expect === undefined ? null : [expect].flat();
    const met = !expected || expected.includes(res.status) || (expected.includes('error') && res.status >= 400);
    if (!met) problem(`${where}: expected ${expected.join(' or ')}, got ${res.status}: ${text.slice(0, 300)}`);

    if (entry) {
        if (res.status < 300 && label === 'valid') checkRequest(where, entry, { query, body, form });
        const documented = statusEntry(entry.op.responses, res.status);
        if (!documented) {
            problem(`${where}: status ${res.status} is not documented (documented: ${Object.keys(entry.op.responses ?? {}).join(', ')}): ${text.slice(0, 200)}`);
        } else {
            const response = resolve(documented);
            checkHeaders(where, response.headers, res);
            if (text !== '') {
                const media = mediaFor(response.content, type);
                if (!media) {
                    problem(`${where}: ${res.status} answers ${type || 'no content type'}, the document has ${Object.keys(response.content ?? {}).join(', ') || 'no content'}`);
                } else if (newer && res.status >= 400) {
                    // checked below against the Problem schema itself
                } else if (media.schema && json !== undefined) {
                    const v = validator(media.schema, `${where} ${res.status} body`);
                    if (v) stats.bodies++;
                    if (v && !v(json)) problem(`${where}: ${res.status} body does not match the schema: ${errorText(v.errors)} body: ${text.slice(0, 300)}`);
                }
            } else if (response.content && res.status !== 304 && Object.values(response.content).some((m) => m.schema)) {
                problem(`${where}: ${res.status} has an empty body, the document describes one`);
            }
        }
    }
    if (newer && res.status >= 400 && json !== undefined) checkProblem(where, res, type, json, field);
    else if (newer && res.status >= 400) problem(`${where}: ${res.status} under ${V2_VERSION} has no problem body`);
    if (res.status < 300 && label === 'valid' && json !== undefined) {
        if (!newer) answeredShape.set(key, shapeOf(json));
        else if (answeredShape.has(key) && !sameShape(answeredShape.get(key), shapeOf(json)))
            problem(`${where}: under ${V2_VERSION} the answer's shape differs from the default version's: ${text.slice(0, 300)}`);
    }
    const out = { status: res.status, body: json, text, headers: res.headers };
    if (!newer && res.status >= 400) {
        // The same refusal under the newer contract, with its honest status.
        const want = v2 ?? (res.status === 500 ? undefined : res.status);
        if (want === undefined) problem(`${where}: refused 500 under the default version, and the case says nothing of ${V2_VERSION}`);
        out.v2 = await call(method, template, {
            ...options, headers: { ...headers, 'Api-Version': V2_VERSION }, label: `${label}, ${V2_VERSION}`, expect: want ?? 'error',
        });
    }
    return out;
}

const data = (r) => r.body?.data ?? r.body;

// The newer contract: errors as problem details (application/problem+json).
const V2 = { 'Api-Version': '2027-01-01' };

// The usual wrong requests of one operation. `valid` is what a valid call sends; a case is tried
// only where it applies: a token the route needs, a body it reads, an identifier in its path.
async function wrongs(method, template, valid, { outsider, outsiderRole, unknownIds = true, foreign } = {}) {
    const entry = operations.get(`${method} ${template}`);
    // A read answers the same shape under the newer contract.
    if (method === 'GET') await call(method, template, { ...valid, headers: { ...valid.headers, ...V2 }, label: 'valid' });
    if (entry && secured(entry.op) || valid.token) {
        await call(method, template, { ...valid, token: undefined, label: 'no token', expect: 401 });
        await call(method, template, { ...valid, token: 'not.a.token', label: 'bad token', expect: 401 });
    }
    if (outsider) {
        // A document that lists the roles allowed must not list the one the route refuses.
        const roles = entry?.op['x-roles'];
        if (Array.isArray(roles) && roles.includes(outsiderRole)) problem(`${method} ${template}: x-roles admits ${outsiderRole}, the route refuses one`);
        await call(method, template, { ...valid, token: outsider, label: 'role refused', expect: 403 });
    }
    if (valid.body !== undefined) {
        await call(method, template, { ...valid, body: undefined, raw: '{"broken": ', label: 'malformed body', expect: 'error', v2: 400 });
    }
    const ids = Object.keys(valid.params ?? {});
    if (unknownIds && ids.length) {
        const last = ids[ids.length - 1];
        await call(method, template, { ...valid, params: { ...valid.params, [last]: 'not-a-uuid' }, label: 'malformed id', expect: 'error', v2: 400, field: last });
        // A list under an unknown parent may well be empty rather than refused.
        const unknown = randomUUID();
        const missing = await call(method, template, { ...valid, params: { ...valid.params, [last]: unknown }, label: 'unknown id', v2: 404 });
        if (foreign) {
            const theirs = await call(method, template, { ...valid, params: { ...valid.params, [last]: foreign }, label: "another organization's id", v2: 404 });
            // Someone else's record is answered exactly as a missing one, word for word.
            if (theirs.status !== missing.status) problem(`${method} ${template}: another organization's id answers ${theirs.status}, an unknown one ${missing.status}`);
            else if (theirs.text.replaceAll(foreign, '<id>') !== missing.text.replaceAll(unknown, '<id>'))
                problem(`${method} ${template}: another organization's id answers ${theirs.text}, an unknown one ${missing.text}`);
            // The same under the newer contract, but for the request's own id.
            const words = (r, id) => (r ? JSON.stringify({ ...r.body, request_id: undefined }).replaceAll(id, '<id>') : '');
            if (theirs.v2?.status !== missing.v2?.status || words(theirs.v2, foreign) !== words(missing.v2, unknown))
                problem(`${method} ${template}: under ${V2_VERSION} another organization's id answers ${theirs.v2?.text}, an unknown one ${missing.v2?.text}`);
        }
    }
}

// ---- fixtures and the sweep

const stamp = Date.now().toString(36) + Math.random().toString(36).slice(2, 6);
// Report dates are day first (DD-MM-YYYY) and mean midnight UTC: tomorrow takes in today's sales.
const day = (offset) => new Date(Date.now() + offset * 86400000).toISOString().slice(0, 10).split('-').reverse().join('-');

async function signUp(tag) {
    const body = {
        organization_name: `Sweep ${tag} ${stamp}`,
        organization_email: `org-${tag}-${stamp}@example.com`,
        plan_type: 'basic',
        admin_name: `Admin ${tag}`,
        admin_email: `admin-${tag}-${stamp}@example.com`,
        admin_password: 'password123',
        outlet_name: `Outlet ${tag}`,
        outlet_address: '1 Main Street',
        outlet_timezone: 'UTC',
        outlet_currency: 'USD',
    };
    const r = await call('POST', '/api/v1/organizations', { body, expect: 200 });
    const d = data(r);
    const login = await call('POST', '/api/v1/auth/login', { body: { email: body.admin_email, password: body.admin_password }, expect: 200 });
    return {
        org: d?.organization?.id,
        outlet: d?.default_outlet?.id,
        admin: d?.admin_user?.id,
        email: body.admin_email,
        token: data(login)?.token,
    };
}

async function sweep() {
    await call('GET', '/health', { expect: 200 });
    await call('GET', '/ready', { expect: 200 });
    const reference = await call('GET', '/openapi.json', { expect: 200 });
    await call('GET', '/openapi.json', { headers: { 'If-None-Match': reference.headers.get('etag') ?? '' }, label: 'not modified', expect: 304 });
    await call('GET', '/docs', { expect: 200 });

    // Sign-up and its wrong bodies.
    const us = await signUp('a');
    const them = await signUp('b');
    if (!us.token || !them.token || !us.outlet) throw new Error('sign-up or login gave no token or outlet; nothing else can run');
    await call('POST', '/api/v1/organizations', { raw: '{"organization_name": ', label: 'malformed body', expect: 400 });
    await call('POST', '/api/v1/organizations', { body: {}, label: 'missing fields', expect: 'error', field: 'organization_name' });
    const retaken = { organization_name: `Sweep again ${stamp}`, plan_type: 'basic', admin_name: 'Again', admin_email: us.email, admin_password: 'password123', outlet_name: 'Again', outlet_currency: 'USD' };
    await call('POST', '/api/v1/organizations', { body: retaken, label: 'taken admin e-mail', expect: 500, v2: 409 });
    const T = us.token;

    // Authentication.
    await call('POST', '/api/v1/auth/login', { body: { email: us.email, password: 'wrong-password' }, label: 'wrong password', expect: 401 });
    await call('POST', '/api/v1/auth/login', { raw: '{"email": ', label: 'malformed body', expect: 400 });
    await call('POST', '/api/v1/auth/login', { body: { email: '', password: '' }, label: 'missing fields', expect: 400 });
    for (const path of ['/api/v1/auth/validate', '/api/v1/auth/profile']) {
        await call('GET', path, { token: T, expect: 200 });
        await wrongs('GET', path, { token: T });
    }
    const refreshed = await call('POST', '/api/v1/auth/refresh', { token: T, expect: 200 });
    await wrongs('POST', '/api/v1/auth/refresh', { token: T });
    const spare = await call('POST', '/api/v1/auth/login', { body: { email: us.email, password: 'password123' }, label: 'valid', expect: 200 });
    await call('POST', '/api/v1/auth/logout', { token: data(spare)?.token, expect: 200 });
    await wrongs('POST', '/api/v1/auth/logout', { token: T });
    void refreshed;

    // Users: a cashier, who every admin-or-manager route refuses.
    const cashierEmail = `cashier-${stamp}@example.com`;
    const cashierBody = { organization_id: us.org, name: 'Cashier', email: cashierEmail, password: 'password123', role: 'cashier', outlet_id: us.outlet };
    const cashier = data(await call('POST', '/api/v1/users', { token: T, body: cashierBody, expect: [200, 201] }));
    let cashierToken = data(await call('POST', '/api/v1/auth/login', { body: { email: cashierEmail, password: 'password123' }, expect: 200 }))?.token;
    await wrongs('POST', '/api/v1/users', { token: T, body: { ...cashierBody, email: `x-${cashierEmail}` } }, { outsider: cashierToken, outsiderRole: 'cashier' });
    await call('POST', '/api/v1/users', { token: T, body: { name: 'No email' }, label: 'missing fields', expect: 400, field: 'organization_id' });
    await call('POST', '/api/v1/users', { token: T, body: cashierBody, label: 'taken e-mail', expect: 500, v2: 409 });
    await call('POST', '/api/v1/users', { token: T, body: { ...cashierBody, email: `y-${cashierEmail}`, organization_id: them.org, outlet_id: undefined }, label: "another organization's id", expect: 500, v2: 404 });
    const CO = { outsider: cashierToken, outsiderRole: 'cashier' };

    // A resource with the five routes of handler::MountCrud, in one call: its valid calls and the
    // usual wrong ones. `body` is a valid create body and `vary(tag)` another one (a name of its
    // own); `change` an update body; `readers` / `writers` the role refused on the reads / writes
    // (CO by default, null where every signed-in role passes); `created` and `taken` the statuses of a
    // creation and of a taken name (null: no unique name). A spare record is made and deleted.
    // Gives [ours, another organization's id].
    async function crud(path, { body, vary, change, readers = CO, writers = CO, created = 201, taken = 409 }) {
        const item = `${path}/{id}`;
        readers = readers ?? undefined;
        writers = writers ?? undefined;
        const ours = data(await call('POST', path, { token: T, body, expect: created }));
        await wrongs('POST', path, { token: T, body: vary('Wrong') }, writers);
        if (taken) await call('POST', path, { token: T, body, label: 'taken name', expect: taken, v2: 409 });
        const theirs = data(await call('POST', path, { token: them.token, body, expect: created }))?.id;
        await call('GET', path, { token: T, query: { page: '1', limit: '10' }, expect: 200 });
        await wrongs('GET', path, { token: T }, readers);
        await call('GET', path, { token: T, query: { page: '0', limit: '10' }, label: 'page 0', expect: 'error', v2: 400, field: 'page' });
        const mine = { token: T, params: { id: ours?.id } };
        await call('GET', item, { ...mine, expect: 200 });
        await wrongs('GET', item, mine, { ...readers, foreign: theirs });
        await call('PUT', item, { ...mine, body: change, expect: 200 });
        await wrongs('PUT', item, { ...mine, body: change }, { ...writers, foreign: theirs });
        const spare = data(await call('POST', path, { token: T, body: vary('Spare'), expect: created }));
        await wrongs('DELETE', item, { token: T, params: { id: spare?.id } }, { ...writers, foreign: theirs });
        await call('DELETE', item, { token: T, params: { id: spare?.id }, expect: 200 });
        return [ours, theirs];
    }
    await call('GET', '/api/v1/users', { token: T, query: { page: '1', limit: '10' }, expect: 200 });
    await wrongs('GET', '/api/v1/users', { token: T }, CO);
    const theirUser = them.admin;
    const userRoutes = [
        ['GET', '/api/v1/users/{id}', undefined],
        ['PUT', '/api/v1/users/{id}', { name: 'Cashier Renamed' }],
        ['PUT', '/api/v1/users/{id}/deactivate', undefined],
        ['PUT', '/api/v1/users/{id}/activate', undefined],
    ];
    // Another user is the subject, so the cashier stays active for the refusals.
    const clerk = data(await call('POST', '/api/v1/users', { token: T, body: { ...cashierBody, name: 'Clerk', email: `clerk-${cashierEmail}`, role: 'waiter' }, expect: [200, 201] }));
    for (const [method, path, body] of userRoutes) {
        await call(method, path, { token: T, params: { id: clerk?.id }, body, expect: 200 });
        await wrongs(method, path, { token: T, params: { id: clerk?.id }, body }, { ...CO, foreign: theirUser });
    }
    const password = { current_password: 'password123', new_password: 'password456' };
    await call('PUT', '/api/v1/users/{id}/password', { token: cashierToken, params: { id: cashier?.id }, body: password, expect: 200 });
    // A new password ends the tokens issued before it.
    await call('GET', '/api/v1/auth/validate', { token: cashierToken, label: 'token issued before the new password', expect: 401 });
    cashierToken = data(await call('POST', '/api/v1/auth/login', { body: { email: cashierEmail, password: password.new_password }, expect: 200 }))?.token;
    CO.outsider = cashierToken;
    await call('PUT', '/api/v1/users/{id}/password', { token: cashierToken, params: { id: cashier?.id }, body: password, label: 'wrong current password', expect: 'error', v2: 400, field: 'current_password' });
    await wrongs('PUT', '/api/v1/users/{id}/password', { token: cashierToken, params: { id: cashier?.id }, body: password }, { unknownIds: false });
    const doomed = data(await call('POST', '/api/v1/users', { token: T, body: { ...cashierBody, email: `doomed-${cashierEmail}` }, expect: [200, 201] }));
    await wrongs('DELETE', '/api/v1/users/{id}', { token: T, params: { id: doomed?.id } }, { ...CO, foreign: theirUser });
    await call('DELETE', '/api/v1/users/{id}', { token: T, params: { id: doomed?.id }, expect: 200 });

    // Organizations, for the operators.
    const superEmail = process.env.POS_SWEEP_SUPERADMIN_EMAIL;
    if (superEmail) {
        const S = data(await call('POST', '/api/v1/auth/login', { body: { email: superEmail, password: process.env.POS_SWEEP_SUPERADMIN_PASSWORD }, expect: 200 }))?.token;
        const AO = { outsider: T, outsiderRole: 'admin' };
        await call('GET', '/api/v1/organizations', { token: S, query: { page: '1', limit: '10' }, expect: 200 });
        await call('GET', '/api/v1/organizations', { token: S, query: { page: '0', limit: '10' }, label: 'page 0', expect: 400, field: 'page' });
        await wrongs('GET', '/api/v1/organizations', { token: S }, AO);
        await call('GET', '/api/v1/organizations/{id}', { token: S, params: { id: us.org }, expect: 200 });
        await wrongs('GET', '/api/v1/organizations/{id}', { token: S, params: { id: us.org } }, AO);
        await call('PUT', '/api/v1/organizations/{id}', { token: S, params: { id: us.org }, body: { name: `Sweep a ${stamp} renamed` }, expect: 200 });
        await wrongs('PUT', '/api/v1/organizations/{id}', { token: S, params: { id: us.org }, body: { plan_type: 'premium' } }, AO);
        const gone = await signUp('c');
        await wrongs('DELETE', '/api/v1/organizations/{id}', { token: S, params: { id: gone.org } }, AO);
        // Only the organization row is deleted, and sign-up always makes an outlet that refers to
        // it: the database refuses (500). An organization without outlets cannot be made here.
        await call('DELETE', '/api/v1/organizations/{id}', { token: S, params: { id: gone.org }, expect: [200, 500], v2: 409 });
    }

    // Outlets and their printer settings.
    const theirOutlet = them.outlet;
    await call('GET', '/api/v1/outlets/list', { token: T, expect: 200 });
    await wrongs('GET', '/api/v1/outlets/list', { token: T }, CO);
    await call('GET', '/api/v1/outlets/{id}', { token: T, params: { id: us.outlet }, expect: 200 });
    await wrongs('GET', '/api/v1/outlets/{id}', { token: T, params: { id: us.outlet } }, { ...CO, foreign: theirOutlet });
    const outletBody = { name: 'Main outlet', tax_rate: 0.1 };
    await call('PUT', '/api/v1/outlets/{id}', { token: T, params: { id: us.outlet }, body: outletBody, expect: 200 });
    await wrongs('PUT', '/api/v1/outlets/{id}', { token: T, params: { id: us.outlet }, body: outletBody }, { ...CO, foreign: theirOutlet });
    const printer = { outlet_name: 'Main outlet', address: '1 Main Street', phone_number: '+6281234567890', paper_size: '80mm', footer: 'Thank you', footer_hashtag: '#sweep' };
    await call('PUT', '/api/v1/outlets/printer-setting/{outlet_id}', { token: T, params: { outlet_id: us.outlet }, body: printer, expect: 200 });
    await wrongs('PUT', '/api/v1/outlets/printer-setting/{outlet_id}', { token: T, params: { outlet_id: us.outlet }, body: printer }, { ...CO, foreign: theirOutlet });
    await call('GET', '/api/v1/outlets/printer-setting/{outlet_id}', { token: T, params: { outlet_id: us.outlet }, expect: 200 });
    await wrongs('GET', '/api/v1/outlets/printer-setting/{outlet_id}', { token: T, params: { outlet_id: us.outlet } }, { ...CO, foreign: theirOutlet });

    // Catalog: categories, products, variants, stock.
    const categoryBody = { name: `Drinks ${stamp}`, description: 'Cold and hot' };
    const category = data(await call('POST', '/api/v1/categories', { token: T, body: categoryBody, expect: 200 }));
    await wrongs('POST', '/api/v1/categories', { token: T, body: { name: `Other ${stamp}` } }, CO);
    await call('POST', '/api/v1/categories', { token: T, body: categoryBody, label: 'taken name', expect: 500, v2: 409 });
    const theirCategory = data(await call('POST', '/api/v1/categories', { token: them.token, body: { name: `Theirs ${stamp}` }, expect: 200 }))?.id;
    await call('GET', '/api/v1/categories', { token: T, query: { page: '1', limit: '10' }, expect: 200 });
    await wrongs('GET', '/api/v1/categories', { token: T }, CO);
    await call('GET', '/api/v1/categories/{id}', { token: T, params: { id: category?.id }, expect: 200 });
    await wrongs('GET', '/api/v1/categories/{id}', { token: T, params: { id: category?.id } }, { ...CO, foreign: theirCategory });
    await call('PUT', '/api/v1/categories/{id}', { token: T, params: { id: category?.id }, body: { description: 'Drinks of all kinds' }, expect: 200 });
    await wrongs('PUT', '/api/v1/categories/{id}', { token: T, params: { id: category?.id }, body: { description: 'x' } }, { ...CO, foreign: theirCategory });

    const productBody = { category_id: category?.id, sku: `SKU-${stamp}`, name: 'Iced tea', price: 10.5, cost: 4, is_active: true, create_inventory: true, initial_stock: 100, reorder_level: 5 };
    const product = data(await call('POST', '/api/v1/products', { token: T, body: productBody, expect: 200 }));
    await wrongs('POST', '/api/v1/products', { token: T, body: { ...productBody, sku: `SKU2-${stamp}` } }, CO);
    await call('POST', '/api/v1/products', { token: T, body: productBody, label: 'taken SKU', expect: 500, v2: 409 });
    const bare = data(await call('POST', '/api/v1/products', { token: T, body: { category_id: category?.id, name: 'Lemonade', sku: `SKU3-${stamp}`, price: 8, cost: 3 }, expect: 200 }));
    const theirProduct = data(await call('POST', '/api/v1/products', { token: them.token, body: { category_id: theirCategory, name: 'Theirs', sku: `SKU-T-${stamp}`, price: 5, cost: 1, create_inventory: true, initial_stock: 10 }, expect: 200 }))?.id;
    await call('POST', '/api/v1/products', { token: T, body: { ...productBody, sku: `SKU5-${stamp}`, name: 'Theirs too', category_id: theirCategory }, label: "another organization's category", expect: 500, v2: 404 });
    await call('GET', '/api/v1/products', { token: T, query: { page: '1', limit: '10' }, expect: 200 });
    await wrongs('GET', '/api/v1/products', { token: T }, CO);
    await call('GET', '/api/v1/products/{id}', { token: T, params: { id: product?.id }, expect: 200 });
    await wrongs('GET', '/api/v1/products/{id}', { token: T, params: { id: product?.id } }, { ...CO, foreign: theirProduct });
    await call('PUT', '/api/v1/products/{id}', { token: T, params: { id: product?.id }, body: { price: 11 }, expect: 200 });
    await wrongs('PUT', '/api/v1/products/{id}', { token: T, params: { id: product?.id }, body: { price: 11 } }, { ...CO, foreign: theirProduct });

    const variantBody = { name: 'Large', price_modifier: 2, cost: 1 };
    const variant = data(await call('POST', '/api/v1/products/{id}/variants', { token: T, params: { id: product?.id }, body: variantBody, expect: 200 }));
    await wrongs('POST', '/api/v1/products/{id}/variants', { token: T, params: { id: product?.id }, body: variantBody }, { ...CO, foreign: theirProduct });
    await call('POST', '/api/v1/products/{id}/variants', { token: T, params: { id: product?.id }, body: variantBody, label: 'taken name', expect: 500, v2: 409 });
    await call('POST', '/api/v1/products/{id}/variants', { token: T, params: { id: product?.id }, body: { name: 'Free', price_modifier: -100 }, label: 'price below zero', expect: 500, v2: 422 });
    await call('GET', '/api/v1/products/{id}/variants', { token: T, params: { id: product?.id }, expect: 200 });
    await wrongs('GET', '/api/v1/products/{id}/variants', { token: T, params: { id: product?.id } }, { ...CO, foreign: theirProduct });
    const vp = { id: product?.id, variant_id: variant?.id };
    await call('GET', '/api/v1/products/{id}/variants/{variant_id}', { token: T, params: vp, expect: 200 });
    await wrongs('GET', '/api/v1/products/{id}/variants/{variant_id}', { token: T, params: vp }, CO);
    await call('PUT', '/api/v1/products/{id}/variants/{variant_id}', { token: T, params: vp, body: { price_modifier: 2.5 }, expect: 200 });
    await wrongs('PUT', '/api/v1/products/{id}/variants/{variant_id}', { token: T, params: vp, body: { price_modifier: 2.5 } }, CO);

    const stockBody = { outlet_id: us.outlet, product_id: bare?.id, quantity: 20, reorder_level: 25 };
    const stock = data(await call('POST', '/api/v1/inventory', { token: T, body: stockBody, expect: 200 }));
    await wrongs('POST', '/api/v1/inventory', { token: T, body: stockBody }, CO);
    await call('POST', '/api/v1/inventory', { token: T, body: stockBody, label: 'stock there already', expect: 500, v2: 409 });
    await call('POST', '/api/v1/inventory', { token: T, body: { ...stockBody, product_id: theirProduct }, label: "another organization's product", expect: 500, v2: 404 });
    await call('GET', '/api/v1/inventory', { token: T, query: { page: '1', limit: '10', outlet_id: us.outlet }, expect: 200 });
    await wrongs('GET', '/api/v1/inventory', { token: T }, CO);
    await call('GET', '/api/v1/inventory/{id}', { token: T, params: { id: stock?.id }, expect: 200 });
    await wrongs('GET', '/api/v1/inventory/{id}', { token: T, params: { id: stock?.id } }, CO);
    await call('PUT', '/api/v1/inventory/{id}', { token: T, params: { id: stock?.id }, body: { quantity: 15, reorder_level: 25 }, expect: 200 });
    await wrongs('PUT', '/api/v1/inventory/{id}', { token: T, params: { id: stock?.id }, body: { quantity: 15 } }, CO);
    const adjust = { product_id: product?.id, outlet_id: us.outlet, delta: 5, reason: 'delivery' };
    await call('POST', '/api/v1/inventory/adjust', { token: T, body: adjust, expect: 200 });
    await wrongs('POST', '/api/v1/inventory/adjust', { token: T, body: adjust }, CO);
    await call('POST', '/api/v1/inventory/adjust', { token: T, body: { ...adjust, outlet_id: theirOutlet }, label: "another organization's outlet", expect: 500, v2: 404 });
    for (const path of ['/api/v1/inventory/low-stock/{outlet_id}', '/api/v1/inventory/zero-stock/{outlet_id}']) {
        await call('GET', path, { token: T, params: { outlet_id: us.outlet }, expect: 200 });
        await wrongs('GET', path, { token: T, params: { outlet_id: us.outlet } }, { ...CO, foreign: theirOutlet });
    }

    // Customers and payment methods.
    const customerBody = { name: 'Jane Doe', email: `jane-${stamp}@example.com`, phone: '+6281234567890', address: '2 Side Street' };
    const customer = data(await call('POST', '/api/v1/customers', { token: T, body: customerBody, expect: 200 }));
    await wrongs('POST', '/api/v1/customers', { token: T, body: { name: 'John' } }, CO);
    await call('POST', '/api/v1/customers', { token: T, body: customerBody, label: 'taken e-mail', expect: 500, v2: 409 });
    const theirCustomer = data(await call('POST', '/api/v1/customers', { token: them.token, body: { name: 'Theirs' }, expect: 200 }))?.id;
    await call('GET', '/api/v1/customers', { token: T, query: { page: '1', limit: '10' }, expect: 200 });
    await wrongs('GET', '/api/v1/customers', { token: T }, CO);
    await call('GET', '/api/v1/customers/{id}', { token: T, params: { id: customer?.id }, expect: 200 });
    await wrongs('GET', '/api/v1/customers/{id}', { token: T, params: { id: customer?.id } }, { ...CO, foreign: theirCustomer });
    await call('PUT', '/api/v1/customers/{id}', { token: T, params: { id: customer?.id }, body: { address: '3 Side Street' }, expect: 200 });
    await wrongs('PUT', '/api/v1/customers/{id}', { token: T, params: { id: customer?.id }, body: { address: 'x' } }, { ...CO, foreign: theirCustomer });
    await call('POST', '/api/v1/customers/set-default', { token: T, body: { customer_id: customer?.id }, expect: 200 });
    await wrongs('POST', '/api/v1/customers/set-default', { token: T, body: { customer_id: customer?.id } }, CO);
    await call('POST', '/api/v1/customers/set-default', { token: T, body: { customer_id: theirCustomer }, label: "another organization's id", expect: 'error', v2: 404 });
    await call('GET', '/api/v1/customers/default', { token: T, expect: 200 });
    await wrongs('GET', '/api/v1/customers/default', { token: T }, CO);

    const methodBody = { organization_id: us.org, name: `Cash ${stamp}`, type: 'cash', is_active: true };
    const [method, theirMethod] = await crud('/api/v1/payment-methods', {
        body: methodBody, change: { processor: 'till' }, vary: (tag) => ({ ...methodBody, name: `${tag} ${stamp}`, type: 'card' }),
        readers: CO, created: 200, taken: 500,
    });
    await call('POST', '/api/v1/payment-methods', { token: T, body: { ...methodBody, type: 'barter' }, label: 'unknown type', expect: 'error', field: 'type' });
    const active = '/api/v1/payment-methods/organization/{organization_id}/active';
    await call('GET', active, { token: T, params: { organization_id: us.org }, expect: 200 });
    await wrongs('GET', active, { token: T, params: { organization_id: us.org } }, { ...CO, foreign: them.org });

    // Sales: one order paid in full and refunded, one paid in part whose payment is refunded, one voided.
    const line = (quantity = 2) => ({ product_id: product?.id, quantity });
    const orderBody = { outlet_id: us.outlet, order_type: 'dine_in', table_number: '4', notes: 'sweep', order_items: [line()] };
    const paid = data(await call('POST', '/api/v1/orders', { token: T, body: orderBody, expect: 200 }));
    await wrongs('POST', '/api/v1/orders', { token: T, body: orderBody }, CO);
    await call('POST', '/api/v1/orders', { token: T, body: { ...orderBody, order_items: [] }, label: 'no lines', expect: 'error', v2: 400 });
    await call('POST', '/api/v1/orders', { token: T, body: { ...orderBody, outlet_id: them.outlet }, label: "another organization's outlet", expect: 500, v2: 404 });
    await call('POST', '/api/v1/orders', { token: T, body: { ...orderBody, order_items: [{ product_id: theirProduct, quantity: 1 }] }, label: "another organization's product", expect: 500, v2: 404 });
    const theirOrder = data(await call('POST', '/api/v1/orders', { token: them.token, body: { outlet_id: them.outlet, order_type: 'takeout', order_items: [{ product_id: theirProduct, quantity: 1 }] }, expect: 200 }))?.id;
    const add = { order_items: [{ product_id: product?.id, product_variant_id: variant?.id, quantity: 1 }] };
    await call('POST', '/api/v1/orders/{id}/add-items', { token: T, params: { id: paid?.id }, body: add, expect: 200 });
    await wrongs('POST', '/api/v1/orders/{id}/add-items', { token: T, params: { id: paid?.id }, body: add }, { ...CO, foreign: theirOrder });
    await call('PUT', '/api/v1/orders/{id}', { token: T, params: { id: paid?.id }, body: { notes: 'window seat' }, expect: 200 });
    await wrongs('PUT', '/api/v1/orders/{id}', { token: T, params: { id: paid?.id }, body: { notes: 'x' } }, { ...CO, foreign: theirOrder });
    await call('PUT', '/api/v1/orders/{id}/customer', { token: T, params: { id: paid?.id }, body: { customer_id: customer?.id }, expect: 200 });
    await wrongs('PUT', '/api/v1/orders/{id}/customer', { token: T, params: { id: paid?.id }, body: { customer_id: customer?.id } }, { ...CO, foreign: theirOrder });
    await call('GET', '/api/v1/orders', { token: T, query: { page: '1', limit: '10' }, expect: 200 });
    await wrongs('GET', '/api/v1/orders', { token: T, query: { page: '1', limit: '10' } }, CO);
    const order = data(await call('GET', '/api/v1/orders/{id}', { token: T, params: { id: paid?.id }, expect: 200 }));
    await wrongs('GET', '/api/v1/orders/{id}', { token: T, params: { id: paid?.id } }, { ...CO, foreign: theirOrder });

    const total = order?.total_amount ?? order?.order?.total_amount;
    const pay = { order_id: paid?.id, payment_method_id: method?.id, amount: total, transaction_id: `tx-${stamp}` };
    await wrongs('POST', '/api/v1/payments', { token: T, body: pay }, CO);
    await call('POST', '/api/v1/payments', { token: T, body: { ...pay, amount: -1 }, label: 'negative amount', expect: 'error', v2: 400, field: 'amount' });
    await call('POST', '/api/v1/payments', { token: T, body: { ...pay, amount: 9999 }, label: 'overpayment', expect: 500, v2: 422 });
    await call('POST', '/api/v1/payments', { token: T, body: { ...pay, payment_method_id: theirMethod }, label: "another organization's method", expect: 500, v2: 404 });
    await call('POST', '/api/v1/payments', { token: T, body: pay, expect: 200 });
    const refund = { reason: 'spilled', refund_amount: 1 };
    await call('POST', '/api/v1/orders/{id}/refund', { token: T, params: { id: paid?.id }, body: refund, expect: 200 });
    await wrongs('POST', '/api/v1/orders/{id}/refund', { token: T, params: { id: paid?.id }, body: refund }, { ...CO, foreign: theirOrder });
    await call('POST', '/api/v1/orders/{id}/refund', { token: T, params: { id: paid?.id }, body: refund, label: 'refunded already', expect: 500, v2: 422 });
    await call('GET', '/api/v1/orders/{id}/events', { token: T, params: { id: paid?.id }, expect: 200 });
    await wrongs('GET', '/api/v1/orders/{id}/events', { token: T, params: { id: paid?.id } }, { ...CO, foreign: theirOrder });
    for (const format of ['text', 'html', 'escpos'])
        await call('GET', '/api/v1/orders/{id}/receipt', { token: T, params: { id: paid?.id }, query: { format }, expect: 200 });
    await call('GET', '/api/v1/orders/{id}/receipt', { token: T, params: { id: paid?.id }, query: { format: 'pdf' }, label: 'unknown format', expect: 400, field: 'format' });
    await wrongs('GET', '/api/v1/orders/{id}/receipt', { token: T, params: { id: paid?.id } }, { ...CO, foreign: theirOrder });

    const partial = data(await call('POST', '/api/v1/orders', { token: T, body: orderBody, expect: 200 }));
    await call('PUT', '/api/v1/orders/{id}/customer', { token: T, params: { id: partial?.id }, body: { customer_id: theirCustomer }, label: "another organization's customer", expect: 500, v2: 404 });
    const payment = data(await call('POST', '/api/v1/payments', { token: T, body: { ...pay, order_id: partial?.id, amount: 1, transaction_id: `tx2-${stamp}` }, expect: 200 }));
    const paymentId = payment?.id ?? payment?.payment?.id;
    const back = { refund_amount: 1, reason: 'changed mind' };
    await wrongs('POST', '/api/v1/payments/{id}/refund', { token: T, params: { id: paymentId }, body: back }, CO);
    await call('POST', '/api/v1/payments/{id}/refund', { token: T, params: { id: paymentId }, body: { ...back, refund_amount: 9999 }, label: 'past its amount', expect: 500, v2: 422 });
    await call('POST', '/api/v1/payments/{id}/refund', { token: T, params: { id: paymentId }, body: back, expect: 200 });

    // Keyed retries: the replay, a key reused for another request, a malformed key.
    const keyed = { ...pay, order_id: partial?.id, amount: 0.5, transaction_id: `tx3-${stamp}` };
    const keyHeaders = { 'Idempotency-Key': `sweep-${stamp}` };
    const first = await call('POST', '/api/v1/payments', { token: T, body: keyed, headers: keyHeaders, label: 'keyed', expect: 200 });
    const again = await call('POST', '/api/v1/payments', { token: T, body: keyed, headers: keyHeaders, label: 'keyed replay', expect: 200 });
    if (again.headers.get('idempotent-replayed') !== 'true' || again.text !== first.text)
        problem('POST /api/v1/payments [keyed replay]: not the first answer replayed');
    await call('POST', '/api/v1/payments', { token: T, body: { ...keyed, amount: 0.25 }, headers: keyHeaders, label: 'key reused', expect: 422 });
    await call('POST', '/api/v1/payments', { token: T, body: keyed, headers: { 'Idempotency-Key': 'x'.repeat(256) }, label: 'malformed key', expect: 400 });

    const voided = data(await call('POST', '/api/v1/orders', { token: T, body: orderBody, expect: 200 }));
    const voidBody = { order_id: voided?.id, reason: 'customer left', type: 'ALL' };
    await wrongs('POST', '/api/v1/orders/void', { token: T, body: voidBody }, CO);
    await call('POST', '/api/v1/orders/void', { token: T, body: { ...voidBody, order_id: theirOrder }, label: "another organization's id", expect: 'error', v2: 404 });
    await call('POST', '/api/v1/orders/void', { token: T, body: voidBody, expect: 200 });
    await call('POST', '/api/v1/orders/void', { token: T, body: voidBody, label: 'voided already', expect: 500, v2: 422 });
    await call('POST', '/api/v1/payments', { token: T, body: { ...pay, order_id: voided?.id, amount: 1, transaction_id: `tx4-${stamp}` }, label: 'voided order', expect: 500, v2: 422 });
    await call('PUT', '/api/v1/orders/{id}', { token: T, params: { id: voided?.id }, body: { notes: 'late' }, label: 'voided order', expect: 500, v2: 422 });
    await call('POST', '/api/v1/orders/{id}/add-items', { token: T, params: { id: voided?.id }, body: add, label: 'voided order', expect: 500, v2: 422 });

    // Files.
    const form = () => {
        const f = new FormData();
        f.append('file', new Blob([Buffer.from('89504e470d0a1a0a', 'hex')], { type: 'image/png' }), 'dot.png');
        f.append('file_type', 'image');
        f.append('is_public', 'true');
        return f;
    };
    const file = data(await call('POST', '/api/v1/files/upload', { token: T, form: form(), expect: 201 }));
    for (const label of ['no token', 'role refused']) {
        await call('POST', '/api/v1/files/upload', { token: label === 'no token' ? undefined : cashierToken, form: form(), label, expect: label === 'no token' ? 401 : 403 });
    }
    await call('POST', '/api/v1/files/upload', { token: T, raw: '{}', label: 'not a form', expect: 'error' });
    const theirFile = data(await call('POST', '/api/v1/files/upload', { token: them.token, form: form(), expect: 201 }))?.id;
    for (const path of ['/api/v1/files/organization', '/api/v1/files/user']) {
        await call('GET', path, { token: T, expect: 200 });
        await wrongs('GET', path, { token: T }, CO);
    }
    await call('GET', '/api/v1/files/{id}', { token: T, params: { id: file?.id }, expect: 200 });
    await wrongs('GET', '/api/v1/files/{id}', { token: T, params: { id: file?.id } }, { ...CO, foreign: theirFile });
    await call('PUT', '/api/v1/files/{id}', { token: T, params: { id: file?.id }, body: { is_public: false }, expect: 200 });
    await wrongs('PUT', '/api/v1/files/{id}', { token: T, params: { id: file?.id }, body: { is_public: false } }, { ...CO, foreign: theirFile });

    // Reports over what was sold.
    const range = { date_from: day(-1), date_to: day(1) };
    for (const report of ['payment-methods', 'sales', 'products', 'dashboard', 'profit-loss']) {
        const path = `/api/v1/analytics/${report}`;
        await call('GET', path, { token: T, query: range, expect: 200 });
        await wrongs('GET', path, { token: T, query: range }, CO);
        await call('GET', path, { token: T, query: { ...range, outlet_id: 'not-a-uuid' }, label: 'malformed outlet_id', expect: 'error', v2: 400, field: 'outlet_id' });
    }
    // Recent sales cover the seven days up to the range's end: a range that ended before has none.
    await call('GET', '/api/v1/analytics/dashboard', { token: T, query: { date_from: day(-30), date_to: day(-20) }, label: 'range long past', expect: 500, v2: 422 });

    // Webhooks: the organization's admin only; their failures carry honest statuses.
    const hookBody = { url: 'https://example.com/sweep-hook', event_types: ['order.created', 'payment.created'], description: 'sweep' };
    const hook = data(await call('POST', '/api/v1/webhooks', { token: T, body: hookBody, expect: 201 }));
    await wrongs('POST', '/api/v1/webhooks', { token: T, body: hookBody }, CO);
    await call('POST', '/api/v1/webhooks', { token: T, body: { ...hookBody, url: 'ftp://example.com/x' }, label: 'bad url', expect: 400 });
    await call('POST', '/api/v1/webhooks', { token: T, body: { url: hookBody.url }, label: 'missing fields', expect: 400 });
    const theirHook = data(await call('POST', '/api/v1/webhooks', { token: them.token, body: hookBody, expect: 201 }))?.id;
    await call('GET', '/api/v1/webhooks', { token: T, expect: 200 });
    await wrongs('GET', '/api/v1/webhooks', { token: T }, CO);
    const H = { id: hook?.id };
    const test = data(await call('POST', '/api/v1/webhooks/{id}/test', { token: T, params: H, expect: 202 }));
    await wrongs('POST', '/api/v1/webhooks/{id}/test', { token: T, params: H }, { ...CO, foreign: theirHook });
    for (const [method, path, body, query] of [
        ['GET', '/api/v1/webhooks/{id}', undefined, undefined],
        ['PUT', '/api/v1/webhooks/{id}', { description: 'sweep again', is_active: true }, undefined],
        ['POST', '/api/v1/webhooks/{id}/rotate-secret', undefined, undefined],
        ['GET', '/api/v1/webhooks/{id}/deliveries', undefined, { status: 'pending', page: '1', limit: '10' }],
    ]) {
        await call(method, path, { token: T, params: H, body, query, expect: 200 });
        await wrongs(method, path, { token: T, params: H, body, query }, { ...CO, foreign: theirHook });
    }
    await call('GET', '/api/v1/webhooks/{id}/deliveries', { token: T, params: H, query: { status: 'lost' }, label: 'unknown status', expect: 400 });
    const theirDelivery = data(await call('POST', '/api/v1/webhooks/{id}/test', { token: them.token, params: { id: theirHook }, expect: 202 }))?.id;
    const HD = { id: hook?.id, delivery_id: test?.id };
    // Redelivered once it has been sent, refused while it is still pending.
    await call('POST', '/api/v1/webhooks/{id}/deliveries/{delivery_id}/redeliver', { token: T, params: HD, expect: [202, 409], v2: [409, 202] });
    await wrongs('POST', '/api/v1/webhooks/{id}/deliveries/{delivery_id}/redeliver', { token: T, params: HD }, { ...CO, foreign: theirDelivery });
    const spareHook = data(await call('POST', '/api/v1/webhooks', { token: T, body: hookBody, expect: 201 }));
    await wrongs('DELETE', '/api/v1/webhooks/{id}', { token: T, params: { id: spareHook?.id } }, { ...CO, foreign: theirHook });
    await call('DELETE', '/api/v1/webhooks/{id}', { token: T, params: { id: spareHook?.id }, expect: 200 });

    // A page before the first, on the lists that check it.
    for (const path of ['/api/v1/users', '/api/v1/outlets/list', '/api/v1/categories', '/api/v1/products', '/api/v1/inventory', '/api/v1/customers', '/api/v1/orders'])
        await call('GET', path, { token: T, query: { page: '0', limit: '10' }, label: 'page 0', expect: 'error', v2: 400, field: path.endsWith('/orders') ? undefined : 'page' });

    // Deletions refused while other records refer to them, then deletions: what the records above needed is gone now.
    await call('DELETE', '/api/v1/categories/{id}', { token: T, params: { id: category?.id }, label: 'products in it', expect: 500, v2: 422 });
    await call('DELETE', '/api/v1/products/{id}', { token: T, params: { id: product?.id }, label: 'stock and lines refer to it', expect: 500, v2: 422 });
    await call('DELETE', '/api/v1/customers/{id}', { token: T, params: { id: customer?.id }, label: 'the default customer', expect: 500, v2: 422 });
    // The variant sold above stays (order lines refer to it); a spare one is deleted.
    const spareVariant = data(await call('POST', '/api/v1/products/{id}/variants', { token: T, params: { id: product?.id }, body: { name: 'Spare', price_modifier: 0 }, expect: 200 }));
    const sv = { id: product?.id, variant_id: spareVariant?.id };
    await wrongs('DELETE', '/api/v1/products/{id}/variants/{variant_id}', { token: T, params: sv }, CO);
    await call('DELETE', '/api/v1/products/{id}/variants/{variant_id}', { token: T, params: sv, expect: 200 });
    await wrongs('DELETE', '/api/v1/inventory/{id}', { token: T, params: { id: stock?.id } }, CO);
    await call('DELETE', '/api/v1/inventory/{id}', { token: T, params: { id: stock?.id }, expect: 200 });
    const spareCustomer = data(await call('POST', '/api/v1/customers', { token: T, body: { name: 'Spare' }, expect: 200 }));
    await wrongs('DELETE', '/api/v1/customers/{id}', { token: T, params: { id: spareCustomer?.id } }, { ...CO, foreign: theirCustomer });
    await call('DELETE', '/api/v1/customers/{id}', { token: T, params: { id: spareCustomer?.id }, expect: 200 });
    const spareProduct = data(await call('POST', '/api/v1/products', { token: T, body: { category_id: category?.id, name: 'Spare', sku: `SKU4-${stamp}`, price: 1, cost: 1 }, expect: 200 }));
    await wrongs('DELETE', '/api/v1/products/{id}', { token: T, params: { id: spareProduct?.id } }, { ...CO, foreign: theirProduct });
    await call('DELETE', '/api/v1/products/{id}', { token: T, params: { id: spareProduct?.id }, expect: 200 });
    const spareCategory = data(await call('POST', '/api/v1/categories', { token: T, body: { name: `Spare ${stamp}` }, expect: 200 }));
    await wrongs('DELETE', '/api/v1/categories/{id}', { token: T, params: { id: spareCategory?.id } }, { ...CO, foreign: theirCategory });
    await call('DELETE', '/api/v1/categories/{id}', { token: T, params: { id: spareCategory?.id }, expect: 200 });
}

try {
    await sweep();
} catch (e) {
    problem(`the sweep stopped: ${e.stack ?? e}`);
}
const never = [...operations.keys()].filter((k) => !called.has(k));
for (const k of never) problem(`${k}: documented but never called by the sweep`);
console.log(`sweep: ${operations.size} documented operations, ${called.size} called in ${stats.calls} requests ` +
    `(${stats.v2} under ${V2_VERSION}), ${stats.bodies} bodies checked against their schema and ${stats.problems} ` +
    `problems against Problem, ${problems.length} mismatches` +
    (elsewhere.length ? ` (not on this listener, not swept: ${elsewhere.join(', ')})` : ''));
for (const p of problems) console.log(`- ${p}`);
process.exit(problems.length ? 1 : 0);
