// The shell: sign-in, the navigation by role, and the screens behind hash routes (#/till, #/orders/<id>),
// so the server only ever serves one page.
import { render } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { api, roles, session, whenExpired } from './api.js';
import { Message, useAction, value } from './ui.jsx';
import { Dashboard } from './screens/dashboard.jsx';
import { OrderDetail, Orders } from './screens/orders.jsx';
import { Catalog } from './screens/catalog.jsx';
import { Stock } from './screens/stock.jsx';
import { Till } from './screens/till.jsx';
import './app.css';

function Login({ notice, onIn }) {
    const [email, setEmail] = useState('');
    const [password, setPassword] = useState('');
    const act = useAction();
    const submit = (e) => {
        e.preventDefault();
        act.run(async () => {
            const r = await api('POST', '/auth/login', { body: { email, password } });
            session.save(r.token, r.user, r.expires_at);
            onIn(r.user);
        });
    };
    return (
        <main class="login">
            <form onSubmit={submit} class="card" aria-labelledby="login-title">
                <h1 id="login-title">Sign in</h1>
                {notice && !act.error && <p class="msg" role="status">{notice}</p>}
                <label class="field">
                    <span>E-mail</span>
                    <input type="email" autocomplete="username" required value={email} onInput={value(setEmail)} data-testid="login-email" />
                </label>
                <label class="field">
                    <span>Password</span>
                    <input type="password" autocomplete="current-password" required value={password} onInput={value(setPassword)} data-testid="login-password" />
                </label>
                <Message error={act.error} />
                <button type="submit" disabled={act.busy} data-testid="login-submit">
                    {act.busy ? 'Signing in…' : 'Sign in'}
                </button>
            </form>
        </main>
    );
}

// #/orders/<id>; a query after the path (#/dashboard?from=2027-01-01&to=2027-01-07) is the screen's.
const route = () => (location.hash.replace(/^#\/?/, '') || '').split('?')[0].split('/');

function App() {
    const [user, setUser] = useState(() => (session.expired() ? null : session.user()));
    const [notice, setNotice] = useState(null);
    const [path, setPath] = useState(route);
    useEffect(() => {
        const on = () => setPath(route());
        window.addEventListener('hashchange', on);
        whenExpired(() => {
            setNotice('Your session has ended. Sign in again.');
            setUser(null);
        });
        return () => window.removeEventListener('hashchange', on);
    }, []);
    useEffect(() => {
        // A stored token past its end is dropped before any request is made with it.
        if (user && session.expired()) {
            session.clear();
            setNotice('Your session has ended. Sign in again.');
            setUser(null);
        }
    }, [path]);

    if (!user)
        return (
            <Login
                notice={notice}
                onIn={(u) => {
                    setNotice(null);
                    setUser(u);
                    if (!path[0] || path[0] === 'login') location.hash = roles.manages(u) ? '#/dashboard' : '#/till';
                }}
            />
        );

    const manages = roles.manages(user);
    const screen = path[0] || (manages ? 'dashboard' : 'till');
    const links = [
        ['dashboard', 'Dashboard', manages],
        ['orders', 'Orders', true],
        ['catalog', 'Catalog', manages],
        ['stock', 'Stock', manages],
        ['till', 'Till', true],
    ];
    let body;
    if (screen === 'dashboard') body = <Dashboard />;
    else if (screen === 'orders' && path[1]) body = <OrderDetail id={path[1]} user={user} />;
    else if (screen === 'orders') body = <Orders />;
    else if (screen === 'catalog') body = <Catalog />;
    else if (screen === 'stock') body = <Stock />;
    else if (screen === 'till') body = <Till user={user} />;
    else body = <Message error="There is no such page." />;

    const signOut = () => {
        api('POST', '/auth/logout').catch(() => {});
        session.clear();
        setNotice('You have signed out.');
        setUser(null);
        location.hash = '#/login';
    };
    return (
        <div class="shell">
            <header class="top">
                <nav aria-label="Main">
                    {links
                        .filter((l) => l[2])
                        .map(([id, label]) => (
                            <a href={`#/${id}`} aria-current={screen === id ? 'page' : undefined} data-testid={`nav-${id}`}>
                                {label}
                            </a>
                        ))}
                </nav>
                <div class="who">
                    <span>
                        {user.name} ({user.role})
                    </span>
                    <button type="button" class="secondary" onClick={signOut} data-testid="sign-out">
                        Sign out
                    </button>
                </div>
            </header>
            <main>{body}</main>
        </div>
    );
}

render(<App />, document.getElementById('app'));
