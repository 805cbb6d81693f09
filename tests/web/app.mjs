// The web application in Debian's chromium, against a running server:
//   node tests/web/app.mjs <base-url> <screenshot-dir>
// Signs up its own organization through the API, then in the browser: signs in, makes a category
// and a product with stock, rings up a sale at the till paid in two payments (an overpayment in
// between must show the API's refusal), checks the receipt preview, the dashboard against the
// API's figures, an ended session and a role the till refuses. Fails on any console error,
// uncaught exception, CSP violation, request to another origin or critical axe-core finding.
// Screenshots of every screen at tablet and phone size go to <screenshot-dir>.
import { randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

const [base, shots] = process.argv.slice(2);
if (!base || !shots) {
    console.error('usage: node tests/web/app.mjs <base-url> <screenshot-dir>');
    process.exit(2);
}
mkdirSync(shots, { recursive: true });
const origin = new URL(base).origin;
const SIZES = { tablet: { width: 1024, height: 768 }, phone: { width: 390, height: 844 } };

// ---- the API, for fixtures and for the figures the screens must equal
async function call(method, path, token, body) {
    const res = await fetch(base + path, {
        method,
        headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
        body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json().catch(() => null);
    if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${JSON.stringify(json)}`);
    return json && 'data' in json ? json.data : json;
}

const run = randomBytes(4).toString('hex');
const admin = { email: `web-${run}@example.com`, password: `Web-${run}-pass1` };
const signup = await call('POST', '/api/v1/organizations', null, {
    organization_name: `Web shop ${run}`,
    organization_email: `shop-${run}@example.com`,
    plan_type: 'basic',
    admin_name: 'Web Admin',
    admin_email: admin.email,
    admin_password: admin.password,
    outlet_name: 'High Street',
    outlet_address: '1 High Street',
    outlet_timezone: 'UTC',
    outlet_currency: 'USD',
});
const orgId = signup.organization.id;
const adminToken = (await call('POST', '/api/v1/auth/login', null, admin)).token;
for (const [name, type] of [['Cash', 'cash'], ['Card', 'card']])
    await call('POST', '/api/v1/payment-methods', adminToken, { organization_id: orgId, name, type, is_active: true });
const cashier = { email: `cashier-${run}@example.com`, password: `Cash-${run}-pass1` };
await call('POST', '/api/v1/users', adminToken, {
    organization_id: orgId, name: 'Till Cashier', email: cashier.email, password: cashier.password, role: 'cashier',
    outlet_id: signup.default_outlet.id,
});

// ---- the browser
function chromiumPath() {
    if (process.env.POS_CHROMIUM) return process.env.POS_CHROMIUM;
    for (const dir of (process.env.PATH || '').split(':')) {
        for (const name of ['chromium', 'chromium-browser']) if (existsSync(join(dir, name))) return join(dir, name);
    }
    throw new Error('chromium not found on PATH (scripts/deps installs it; POS_CHROMIUM names another)');
}
const profile = mkdtempSync(join(tmpdir(), 'pos-web-'));
const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage', `--user-data-dir=${profile}`,
];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromiumPath(), args, headless: true, userDataDir: profile });

const faults = [];
const apiFailures = [];
const page = await browser.newPage();
page.setDefaultTimeout(20000);
await page.evaluateOnNewDocument(() => {
    document.addEventListener('securitypolicyviolation', (e) =>
        console.error(`CSP violation: ${e.violatedDirective} blocked ${e.blockedURI || 'inline'}`));
});
page.on('console', (msg) => {
    if (msg.type() !== 'error') return;
    const url = msg.location()?.url || '';
    // The API's refusals the test provokes reach the console as failed loads; the screens must
    // show them as messages, which the steps check.
    if (msg.text().startsWith('Failed to load resource') && url.startsWith(origin + '/api/v1/')) {
        apiFailures.push(`${msg.text()} ${url}`);
        return;
    }
    faults.push(`console error: ${msg.text()} ${url}`);
});
page.on('pageerror', (e) => faults.push(`uncaught: ${e.message}`));
page.on('request', (r) => {
    const u = r.url();
    if (!u.startsWith(origin + '/') && !u.startsWith('data:')) faults.push(`request to another origin: ${u}`);
});

let axeScreens = 0;
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
async function axe(name) {
    // Injected through the DevTools protocol: the page's own policy forbids inline scripts.
    if (!(await page.evaluate(() => typeof window.axe !== 'undefined'))) await page.evaluate(axeSource);
    const found = await page.evaluate(async () => {
        const r = await window.axe.run(document, { resultTypes: ['violations'] });
        return r.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(' ')).slice(0, 3) }));
    });
    axeScreens++;
    for (const v of found) {
        if (v.impact === 'critical') faults.push(`axe critical on ${name}: ${v.id} at ${v.nodes.join(', ')}`);
        else console.log(`axe ${v.impact} on ${name}: ${v.id} at ${v.nodes.join(', ')}`);
    }
}
async function shot(name, size) {
    await page.screenshot({ path: join(shots, `${name}-${size}.png`), fullPage: true });
}
async function screen(name, size) {
    await axe(`${name} (${size})`);
    await shot(name, size);
}
const q = (id) => `[data-testid="${id}"]`;
async function type(id, text) {
    await page.click(q(id), { count: 3 });
    await page.keyboard.press('Backspace');
    await page.type(q(id), String(text));
}
const textOf = (id) => page.$eval(q(id), (e) => e.textContent.trim());
const money = (n) => Number(n).toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
function check(ok, what) {
    if (!ok) throw new Error(what);
    console.log(`ok: ${what}`);
}
async function go(hash, ready) {
    await page.evaluate((h) => { location.hash = h; }, hash);
    await page.waitForSelector(ready, { visible: true });
}
async function signIn(who) {
    await page.waitForSelector(q('login-email'), { visible: true });
    await type('login-email', who.email);
    await type('login-password', who.password);
    await page.click(q('login-submit'));
}

let failed = null;
try {
    await page.setViewport(SIZES.tablet);
    const started = Date.now();
    await page.goto(base + '/app/', { waitUntil: 'load' });
    await screen('login', 'tablet');

    // Sign in with the keyboard alone: Enter submits.
    await page.waitForSelector(q('login-email'));
    await page.type(q('login-email'), admin.email);
    await page.type(q('login-password'), admin.password);
    await page.keyboard.press('Enter');
    await page.waitForSelector(q('dashboard-total-sales'), { visible: true });
    console.log(`dashboard first render after sign-in page load: ${Date.now() - started} ms`);
    check(await page.evaluate(() => !!sessionStorage.getItem('pos.token') && !localStorage.length), 'the token is kept for the tab only');

    // A category and a product with stock, through the catalog screen.
    await go('#/catalog', q('category-name'));
    const catName = `Drinks ${run}`;
    await type('category-name', catName);
    await page.click(q('category-save'));
    await page.waitForFunction((n) => [...document.querySelectorAll('.list li')].some((li) => li.textContent.includes(n)), {}, catName);
    await page.click(q('product-new'));
    const sku = `SKU-${run}`;
    await type('product-name', `Lemonade ${run}`);
    await type('product-sku', sku);
    await page.waitForFunction((n) => [...document.querySelectorAll('[data-testid="product-category"] option')].some((o) => o.textContent === n), {}, catName);
    await page.$eval(q('product-category'), (sel, n) => {
        sel.value = [...sel.options].find((o) => o.textContent === n).value;
        sel.dispatchEvent(new Event('change', { bubbles: true }));
    }, catName);
    await type('product-price', '12.50');
    await type('product-stock', '20');
    await page.click(q('product-save'));
    await page.waitForFunction((s) => document.querySelector('[data-testid="products-table"]')?.textContent.includes(s), {}, sku);
    const product = (await call('GET', `/api/v1/products?search=${sku}`, adminToken)).products[0];
    check(product && product.price === 12.5, 'the product exists with its price');
    const outletId = signup.default_outlet.id;
    const stock = (await call('GET', `/api/v1/inventory?outlet_id=${outletId}&product_id=${product.id}`, adminToken)).inventory[0];
    check(stock && stock.quantity === 20, 'the product has its stock in the outlet');
    await screen('catalog', 'tablet');
    await go('#/stock', q('stock-table'));
    await page.waitForFunction((n) => document.querySelector('[data-testid="stock-table"]').textContent.includes(n), {}, `Lemonade ${run}`);
    await screen('stock', 'tablet');

    // The till: find by SKU, two units, open the order, pay in two payments.
    await go('#/till', q('till-product-search'));
    await page.type(q('till-product-search'), sku);
    await page.waitForSelector(q(`till-add-${product.id}`), { visible: true });
    await page.click(q(`till-add-${product.id}`));
    await page.click(q(`till-add-${product.id}`));
    check((await page.$eval(q(`till-qty-${product.id}`), (e) => e.value)) === '2', 'two units in the sale');
    await page.click(q('till-pay'));
    await page.click(q('till-pay')).catch(() => {});  // a double tap opens one order only
    await page.waitForSelector(q('till-order-number'), { visible: true });
    const orderNumber = await textOf('till-order-number');
    const orders = await call('GET', '/api/v1/orders', adminToken);
    check(orders.total_count === 1 && orders.orders[0].order_number === orderNumber, `one order ${orderNumber} opened`);
    const order = orders.orders[0];
    check((await textOf('till-total')) === money(order.total_amount), `the till shows the order's total ${money(order.total_amount)}`);

    const methods = (await call('GET', '/api/v1/payment-methods', adminToken)).payment_methods;
    const cash = methods.find((m) => m.name === 'Cash');
    const card = methods.find((m) => m.name === 'Card');
    const first = Math.round(order.total_amount * 50) / 100;
    const rest = Math.round((order.total_amount - first) * 100) / 100;
    await page.click(q(`till-method-${cash.id}`));
    await type('till-amount', first.toFixed(2));
    await page.click(q('till-take-payment'));
    await page.waitForFunction((t) => document.querySelector('[data-testid="till-remaining"]').textContent === t, {}, money(rest));
    check(true, `first payment taken, ${money(rest)} remaining`);
    await screen('till-payment', 'tablet');

    // More than the balance: the API refuses and the till says so.
    await page.click(q(`till-method-${card.id}`));
    await type('till-amount', (rest + 10).toFixed(2));
    await page.click(q('till-take-payment'));
    await page.waitForSelector(q('error-message'), { visible: true });
    const refusal = await textOf('error-message');
    check(refusal.length > 0 && (await textOf('till-remaining')) === money(rest), `an overpayment is shown as a message: "${refusal}"`);
    await shot('till-overpayment', 'tablet');

    await type('till-amount', rest.toFixed(2));
    await page.click(q('till-take-payment'));
    await page.waitForSelector(q('receipt-preview'), { visible: true });
    const receipt = await textOf('receipt-preview');
    check(receipt.includes(orderNumber) && receipt.includes(money(order.total_amount).replace(/,/g, '')) , 'the receipt preview shows the order number and total');
    await screen('till-receipt', 'tablet');
    const events = await call('GET', `/api/v1/orders/${order.id}/events`, adminToken);
    check(events.filter((e) => e.event_type === 'payment.created').length === 2, 'exactly two payments were taken');

    // The dashboard equals the API's report for the same range.
    const dashboardAnswer = page.waitForResponse((r) => r.url().includes('/api/v1/analytics/dashboard'));
    await go('#/dashboard', q('dashboard-total-sales'));
    const asked = new URL((await dashboardAnswer).url());
    await page.waitForFunction(() => document.querySelector('[data-testid="dashboard-total-orders"]').textContent !== '');
    const report = await call('GET', `/api/v1/analytics/dashboard${asked.search}`, adminToken);
    const today = new Date().toISOString().slice(0, 10).split('-').reverse().join('-');
    check(asked.searchParams.get('date_from') === today, `the dashboard asks for today (${today}) by default`);
    check(report.overview.total_orders >= 1 && (await textOf('dashboard-total-orders')) === String(report.overview.total_orders), `dashboard orders ${report.overview.total_orders} equal the API's`);
    check((await textOf('dashboard-total-sales')) === money(report.overview.total_sales), `dashboard sales ${money(report.overview.total_sales)} equal the API's`);
    check(await page.$eval(q('dashboard-top-products'), (t, n) => t.textContent.includes(n), `Lemonade ${run}`), 'the sale is among the top products');
    await screen('dashboard', 'tablet');

    // Orders: the list and the order with its lines, payments, history and receipt.
    await go('#/orders', q('orders-table'));
    await page.waitForFunction((n) => document.querySelector('[data-testid="orders-table"]').textContent.includes(n), {}, orderNumber);
    await screen('orders', 'tablet');
    await go(`#/orders/${order.id}`, q('receipt-preview'));
    check((await textOf('order-total')) === money(order.total_amount), 'the order page shows its total');
    await screen('order', 'tablet');

    // Phone size: every screen again, the till with a sale under way.
    await page.setViewport(SIZES.phone);
    for (const [hash, ready, name] of [
        ['#/dashboard', q('dashboard-total-sales'), 'dashboard'],
        ['#/orders', q('orders-table'), 'orders'],
        [`#/orders/${order.id}`, q('receipt-preview'), 'order'],
        ['#/catalog', q('products-table'), 'catalog'],
        ['#/stock', q('stock-table'), 'stock'],
        ['#/till', q('till-product-search'), 'till'],
    ]) {
        await go(hash, ready);
        if (name === 'till') {
            await page.waitForSelector(q(`till-add-${product.id}`), { visible: true });
            await page.click(q(`till-add-${product.id}`));
        }
        await screen(name, 'phone');
    }

    // Signing out forgets the token; an ended session leads back to sign-in.
    await page.click(q('sign-out'));
    await page.waitForSelector(q('login-email'), { visible: true });
    check(await page.evaluate(() => !sessionStorage.getItem('pos.token')), 'signing out forgets the token');
    await screen('login', 'phone');
    await signIn(admin);
    await page.waitForSelector(q('dashboard-total-sales'), { visible: true });
    await page.evaluate(() => sessionStorage.setItem('pos.token', 'ended.token.value'));
    await go('#/orders', q('login-email'));
    check(await page.$eval('.login', (e) => e.textContent.includes('session has ended')), 'an ended session returns to sign-in with a notice');

    // A role the till does not admit gets a message, not a broken screen.
    await page.setViewport(SIZES.tablet);
    await signIn(cashier);
    await go('#/till', q('till-not-allowed'));
    await screen('till-refused', 'tablet');
    check(true, 'the cashier sees why the till is closed to them');
} catch (e) {
    failed = e;
    await page.screenshot({ path: join(shots, 'failure.png') }).catch(() => {});
}
await browser.close();
rmSync(profile, { recursive: true, force: true });
if (apiFailures.length) console.log(`API refusals seen by the browser (expected):\n  ${apiFailures.join('\n  ')}`);
if (failed || faults.length) {
    if (failed) console.error(`FAILED: ${failed.stack || failed}`);
    for (const f of faults) console.error(`FAULT: ${f}`);
    process.exit(1);
}
console.log(`web application: all checks passed; axe-core found no critical violation on ${axeScreens} screens`);
