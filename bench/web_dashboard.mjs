// Time to first render of the web application's dashboard in Debian's chromium: from the start of
// the page's navigation to the overview figures on screen, for a range of days, signed in with a
// token the caller has. Prints one line per run and the median.
//   node bench/web_dashboard.mjs <base-url> <token> <from YYYY-MM-DD> <to YYYY-MM-DD> [runs]
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

const [base, token, from, to, runsArg] = process.argv.slice(2);
if (!base || !token || !from || !to) {
    console.error('usage: node bench/web_dashboard.mjs <base-url> <token> <from> <to> [runs]');
    process.exit(2);
}
const runs = Number(runsArg || 5);
const bin = process.env.POS_CHROMIUM || ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find(existsSync);
const profile = mkdtempSync(join(tmpdir(), 'pos-bench-web-'));
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage', `--user-data-dir=${profile}`];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: bin, args, headless: true, userDataDir: profile });
const times = [];
try {
    for (let i = 0; i < runs; i++) {
        const context = await browser.createBrowserContext();
        const page = await context.newPage();
        await page.setViewport({ width: 1024, height: 768 });
        await page.evaluateOnNewDocument((t) => {
            sessionStorage.setItem('pos.token', t);
            sessionStorage.setItem('pos.user', JSON.stringify({ name: 'bench', role: 'admin' }));
        }, token);
        await page.goto(`${base}/app/#/dashboard?from=${from}&to=${to}`, { waitUntil: 'domcontentloaded' });
        const ms = await page.waitForFunction(() => {
            const e = document.querySelector('[data-testid="dashboard-total-sales"]');
            return e && e.textContent ? performance.now() : null;
        }, { timeout: 120000, polling: 'raf' }).then((h) => h.jsonValue());
        const orders = await page.$eval('[data-testid="dashboard-total-orders"]', (e) => e.textContent);
        console.log(`run ${i + 1}: ${ms.toFixed(0)} ms to the figures (${orders} orders)`);
        times.push(ms);
        await context.close();
    }
} finally {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
}
times.sort((a, b) => a - b);
console.log(`median ${times[Math.floor(times.length / 2)].toFixed(0)} ms over ${runs} runs`);
