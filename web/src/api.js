// The server's API, same origin. The token lives in this tab only (sessionStorage).
const TOKEN = 'pos.token';
const USER = 'pos.user';

export class ApiError extends Error {
    constructor(status, message) {
        super(message);
        this.status = status;
    }
}

let onExpired = () => {};
export function whenExpired(fn) {
    onExpired = fn;
}

export const session = {
    token: () => sessionStorage.getItem(TOKEN),
    user: () => {
        try {
            return JSON.parse(sessionStorage.getItem(USER) || 'null');
        } catch {
            return null;
        }
    },
    save(token, user, expiresAt) {
        sessionStorage.setItem(TOKEN, token);
        sessionStorage.setItem(USER, JSON.stringify({ ...user, expires_at: expiresAt }));
    },
    clear() {
        sessionStorage.removeItem(TOKEN);
        sessionStorage.removeItem(USER);
    },
    expired() {
        const u = session.user();
        return !session.token() || (u && u.expires_at && Date.parse(u.expires_at) <= Date.now());
    },
};

// Works outside secure contexts too (a till reached by plain http on the shop's network), where
// crypto.randomUUID is missing.
export function newKey() {
    const b = crypto.getRandomValues(new Uint8Array(16));
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    const h = [...b].map((x) => x.toString(16).padStart(2, '0')).join('');
    return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

// The message a person should read, from any of the service's error shapes.
function messageOf(status, body) {
    if (body && typeof body === 'object') {
        const first = Array.isArray(body.errors) ? body.errors[0] : null;
        if (first && (first.cause || first.code)) return first.cause || first.code;
        if (body.message) return body.message;
        if (body.error) return body.error;
    }
    if (status === 403) return 'Your role may not do this.';
    return `The server answered ${status}.`;
}

// Relative to /app/, so the application also works when mounted under a prefix.
const BASE = '../api/v1';

export async function api(method, path, { query, body, key, text } = {}) {
    const headers = { Accept: text ? 'text/plain' : 'application/json' };
    const token = session.token();
    if (token) headers.Authorization = `Bearer ${token}`;
    if (key) headers['Idempotency-Key'] = key;
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    let url = BASE + path;
    if (query) {
        const q = new URLSearchParams();
        for (const [k, v] of Object.entries(query)) if (v !== undefined && v !== null && v !== '') q.set(k, String(v));
        const s = q.toString();
        if (s) url += '?' + s;
    }
    let res;
    try {
        res = await fetch(url, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
    } catch {
        throw new ApiError(0, 'The server cannot be reached. Check the connection and try again.');
    }
    if (res.status === 401 && token) {
        session.clear();
        onExpired();
        throw new ApiError(401, 'Your session has ended. Sign in again.');
    }
    if (text && res.ok) return res.text();
    let parsed = null;
    const raw = await res.text();
    try {
        parsed = raw ? JSON.parse(raw) : null;
    } catch {
        parsed = null;
    }
    if (!res.ok || (parsed && parsed.success === false)) throw new ApiError(res.status, messageOf(res.status, parsed));
    if (parsed && typeof parsed === 'object' && 'data' in parsed) return parsed.data;
    return parsed;
}

export const roles = {
    manages: (u) => !!u && (u.role === 'admin' || u.role === 'manager'),
};
