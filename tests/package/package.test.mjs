// nimbra as a Linux desktop application: what `cmake --install` lays out, the
// Debian package CPack makes of the same build, and that package installed on
// this machine, its /usr/bin/nimbra started in a window under Xvfb.
//
// Both are made under umask 0000, the most permissive a builder can have: the
// modes they carry must not follow it. lintian, Debian's package checker, may
// report only what the README explains.
//
// Needs the configured and built tree in build/ (scripts/setup.sh). Installing
// the package needs root; without it that part is skipped. A nimbra package that
// was not installed before the test is removed again afterwards.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { promisify } from 'node:util';
import { JSDOM } from 'jsdom';

const root = new URL('../..', import.meta.url).pathname;
// NIMBRA_BUILD_DIR packs another configured and built tree.
const buildDir = process.env.NIMBRA_BUILD_DIR || join(root, 'build');
const prefix = '/usr';

const exec = promisify(execFile);
async function sh(command, args, options = {}) {
  try {
    return await exec(command, args, { maxBuffer: 64 << 20, ...options });
  } catch (error) {
    error.message += `\nstdout: ${error.stdout}\nstderr: ${error.stderr}`;
    throw error;
  }
}

// The identity the executable itself was built with: every file below must agree with it.
function builtIdentity() {
  const header = readFileSync(join(buildDir, 'host', 'generated', 'app_info.hpp'), 'utf8');
  const value = (name) => new RegExp(`\\b${name} = "([^"]*)"`).exec(header)?.[1];
  return { name: value('product_name'), version: value('version'), identifier: value('identifier') };
}

function listFiles(dir) {
  return readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((entry) => !entry.isDirectory())
    .map((entry) => relative(dir, join(entry.parentPath ?? entry.path, entry.name)))
    .sort();
}

// "Key=Value" lines of the [Desktop Entry] group.
function readDesktopEntry(path) {
  const entry = {};
  let group = null;
  for (const line of readFileSync(path, 'utf8').split('\n')) {
    const header = /^\[(.+)\]$/.exec(line);
    if (header) group = header[1];
    else if (group === 'Desktop Entry' && /^[A-Za-z0-9-]+=/.test(line)) {
      const at = line.indexOf('=');
      entry[line.slice(0, at)] = line.slice(at + 1);
    }
  }
  return entry;
}

// The width and height in a PNG's IHDR chunk.
function pngSize(path) {
  const bytes = readFileSync(path);
  assert.equal(bytes.toString('latin1', 1, 4), 'PNG', `${path} is not a PNG`);
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

// dpkg-deb --info's control fields, continuation lines joined.
function controlFields(info) {
  const fields = {};
  let last = null;
  for (const line of info.split('\n')) {
    const field = /^ ([A-Za-z-]+): (.*)$/.exec(line);
    if (field) fields[(last = field[1])] = field[2];
    else if (last && /^ {2}/.test(line)) fields[last] += `\n${line.trim()}`;
  }
  return fields;
}

// "drwxr-xr-x" -> 0o755.
function modeBits(text) {
  return [...text.slice(1)].reduce((bits, flag) => (bits << 1) | (flag === '-' ? 0 : 1), 0);
}

const packageNames = (relation) => (relation ?? '').split(',').map((item) => item.trim().split(/[\s(]/)[0]).filter(Boolean);

describe('nimbra installed as a desktop application', { timeout: 600_000 }, () => {
  const identity = builtIdentity();
  const desktopFile = `share/applications/${identity.identifier}.desktop`;
  const metainfoFile = `share/metainfo/${identity.identifier}.metainfo.xml`;
  const iconSizes = [16, 32, 128, 256];
  const expectedFiles = [
    'bin/nimbra',
    desktopFile,
    `share/doc/${identity.name}/changelog.gz`,
    `share/doc/${identity.name}/copyright`,
    'share/man/man1/nimbra.1.gz',
    ...iconSizes.map((size) => `share/icons/hicolor/${size}x${size}/apps/${identity.identifier}.png`),
    metainfoFile,
  ].sort();

  let work;
  let stage; // DESTDIR + prefix of a plain `cmake --install`
  let deb;

  before(async () => {
    assert.ok(existsSync(join(buildDir, 'CPackConfig.cmake')), 'build/ is not configured: run scripts/setup.sh');
    assert.ok(identity.name && identity.version && identity.identifier, 'app_info.hpp has no identity');
    work = mkdtempSync(join(tmpdir(), 'nimbra-package-'));
    // Inherited by cmake and cpack below.
    const umask = process.umask(0o000);
    try {
      await stageAndPack();
    } finally {
      process.umask(umask);
    }
  });

  async function stageAndPack() {
    await sh('cmake', ['--install', buildDir, '--prefix', prefix], { env: { ...process.env, DESTDIR: join(work, 'stage') } });
    stage = join(work, 'stage', prefix);
    // A package directory of its own, so that a concurrent scripts/package.sh is left alone.
    await sh('cpack', ['--config', join(buildDir, 'CPackConfig.cmake'), '-G', 'DEB', '-B', join(work, 'deb')], { cwd: work }).catch(
      (error) => {
        // cpack first brings the build up to date; its output is in a log of its own.
        const log = join(work, 'deb/_CPack_Packages/Linux/DEB/PreinstallOutput.log');
        if (existsSync(log)) error.message += `\n${log}:\n${readFileSync(log, 'utf8').slice(-4000)}`;
        throw error;
      },
    );
    deb = join(work, 'deb', `${identity.name}_${identity.version}_amd64.deb`);
    assert.ok(existsSync(deb), `cpack made no ${deb}: ${readdirSync(join(work, 'deb'))}`);
  }

  after(() => {
    if (work) rmSync(work, { recursive: true, force: true });
  });

  test('cmake --install lays out the executable, desktop entry, icons, metadata and licence, nothing else', () => {
    assert.deepEqual(listFiles(stage), expectedFiles);
    for (const size of iconSizes) {
      const icon = join(stage, `share/icons/hicolor/${size}x${size}/apps/${identity.identifier}.png`);
      assert.deepEqual(pngSize(icon), { width: size, height: size }, `the ${size}x${size} icon`);
    }
  });

  test('the desktop entry is valid and names the installed command, icon and window class', async () => {
    const path = join(stage, desktopFile);
    // Hints and warnings are printed with exit code 0: none are wanted.
    const { stdout, stderr } = await sh('desktop-file-validate', [path]);
    assert.equal(stdout + stderr, '');
    const entry = readDesktopEntry(path);
    assert.equal(entry.Type, 'Application');
    assert.equal(entry.Name, identity.name);
    assert.equal(entry.Exec, 'nimbra', 'the app takes no arguments and is on PATH as nimbra');
    assert.equal(entry.Icon, identity.identifier);
    // The host names its window class after the identifier (checked on the real window below).
    assert.equal(entry.StartupWMClass, identity.identifier);
    assert.match(entry.Categories, /(^|;)(Utility|Education);/);
    const keywords = entry.Keywords.split(';');
    for (const word of ['METAR', 'TAF', 'weather', 'aviation', 'flight simulator']) {
      assert.ok(keywords.includes(word), `keyword ${word} missing from ${entry.Keywords}`);
    }
  });

  test('the AppStream metadata is valid and agrees with the build', async () => {
    const path = join(stage, metainfoFile);
    await sh('appstreamcli', ['validate', '--no-net', '--pedantic', path]);
    const { DOMParser } = new JSDOM('').window;
    const xml = new DOMParser().parseFromString(readFileSync(path, 'utf8'), 'application/xml');
    const text = (selector) => xml.querySelector(selector)?.textContent.trim();
    assert.equal(xml.documentElement.getAttribute('type'), 'desktop-application');
    assert.equal(text('component > id'), identity.identifier);
    assert.equal(text('component > name'), identity.name);
    assert.equal(text('launchable[type="desktop-id"]'), `${identity.identifier}.desktop`);
    assert.equal(text('provides > binary'), 'nimbra');
    assert.equal(xml.querySelector('releases > release')?.getAttribute('version'), identity.version);
    assert.equal(xml.querySelector('developer')?.getAttribute('id'), 'com.korvath');
    assert.equal(text('developer > name'), 'korvath');
    assert.equal(text('project_license'), 'MIT');
    assert.ok(existsSync(join(root, 'LICENSE')), 'the metadata names a licence the tree does not carry');
    assert.equal(xml.querySelector('content_rating')?.getAttribute('type'), 'oars-1.1');
    // The screenshot is the README's, as the repository serves it.
    const readmeImage = /!\[[^\]]*\]\(([^)]+\.png)\)/.exec(readFileSync(join(root, 'README.md'), 'utf8'))?.[1];
    assert.ok(readmeImage, 'the README shows no screenshot');
    const image = text('screenshot[type="default"] > image');
    assert.match(image, /^https:\/\//);
    assert.ok(image.endsWith(`/${readmeImage}`), `${image} is not the README's ${readmeImage}`);
  });

  test('the package carries the same files, stripped, and the dependencies dpkg-shlibdeps computed', async () => {
    const contents = (await sh('dpkg-deb', ['--contents', deb])).stdout.trim().split('\n');
    const files = contents.filter((line) => !line.startsWith('d')).map((line) => line.split(/\s+/).pop().replace(/^\.\//, ''));
    assert.deepEqual(files.sort(), expectedFiles.map((file) => `${prefix.slice(1)}/${file}`).sort());
    assert.ok(contents.every((line) => line.split(/\s+/)[1] === 'root/root'), 'every file belongs to root');

    const fields = controlFields((await sh('dpkg-deb', ['--info', deb])).stdout);
    assert.equal(fields.Package, identity.name);
    assert.equal(fields.Version, identity.version);
    assert.equal(fields.Architecture, 'amd64');
    assert.equal(fields.Maintainer, 'korvath');
    assert.ok(fields.Section, 'no Section');
    assert.ok(fields.Description?.includes('\n'), 'the description needs a summary and a long text');

    const depends = packageNames(fields.Depends);
    for (const name of ['libwebkit2gtk-4.1-0', 'libgtk-3-0', 'libbrotli1', 'libc6', 'libstdc++6']) {
      assert.ok(depends.includes(name), `Depends lacks ${name}: ${fields.Depends}`);
    }
    // Computed, not guessed: the package of every library the executable links is there.
    const unpacked = join(work, 'unpacked');
    await sh('dpkg-deb', ['-x', deb, unpacked]);
    const binary = join(unpacked, 'usr/bin/nimbra');
    const linked = [...(await sh('objdump', ['-p', binary])).stdout.matchAll(/NEEDED\s+(\S+)/g)].map((m) => m[1]);
    assert.ok(linked.length > 0, 'objdump found no linked library');
    const cache = (await sh('ldconfig', ['-p'])).stdout;
    const uncovered = [];
    for (const soname of linked) {
      const path = new RegExp(`^\\s+${soname.replace(/[.+]/g, '\\$&')} \\(libc6,x86-64\\) => (\\S+)`, 'm').exec(cache)?.[1];
      assert.ok(path, `${soname} is not in the linker cache`);
      // Debian 12 registers some libraries under /usr/lib, some under /lib.
      const owner = await sh('dpkg-query', ['-S', path]).catch(() => sh('dpkg-query', ['-S', `/usr${path}`]));
      const name = owner.stdout.split(':')[0];
      if (!depends.includes(name)) uncovered.push(`${soname} (${name})`);
    }
    assert.deepEqual(uncovered, [], `Depends (${fields.Depends}) lacks the packages of ${uncovered.join(', ')}`);
    assert.match((await sh('file', ['-b', binary])).stdout, /, stripped/);
  });

  test('every folder and file has a fixed mode, whatever the umask it was made under', async () => {
    const wanted = (path, isDirectory) => (isDirectory || path.endsWith('/bin/nimbra') ? 0o755 : 0o644);
    const wrong = [];
    // The package: the data archive's entries as tar lists them, then the control archive's.
    const modes = (listing) =>
      listing.trim().split('\n').map((line) => {
        const [mode, , , , , path] = line.split(/\s+/);
        return { path, mode: modeBits(mode), isDirectory: mode.startsWith('d') };
      });
    const data = modes((await sh('dpkg-deb', ['--contents', deb])).stdout);
    const control = modes((await sh('sh', ['-c', 'dpkg-deb --ctrl-tarfile "$0" | tar -tvf -', deb])).stdout);
    assert.ok(data.some((entry) => entry.path === './usr/share/doc/nimbra/'), 'the listing holds no folders');
    for (const { path, mode, isDirectory } of [...data, ...control.map((entry) => ({ ...entry, path: `control:${entry.path}` }))]) {
      if (path === 'control:./') continue; // the control archive's own root, not installed
      if (mode !== wanted(path, isDirectory)) wrong.push(`${path} ${mode.toString(8)}`);
    }
    // What a plain `cmake --install` lays out.
    for (const entry of readdirSync(join(work, 'stage'), { recursive: true, withFileTypes: true })) {
      const path = join(entry.parentPath ?? entry.path, entry.name);
      const mode = statSync(path).mode & 0o7777;
      if (mode !== wanted(path, entry.isDirectory())) wrong.push(`${relative(work, path)} ${mode.toString(8)}`);
    }
    assert.deepEqual(wrong, []);
  });

  test('lintian finds nothing that the README does not explain', { timeout: 300_000 }, async () => {
    // lintian exits non-zero when it finds errors; its findings are on stdout either way.
    const { stdout } = await exec('lintian', ['--pedantic', '--display-info', '--display-experimental', deb], {
      maxBuffer: 16 << 20,
    }).catch((error) => error);
    const tags = [...new Set([...stdout.matchAll(/^[EWIPX]: \S+: (\S+)/gm)].map((m) => m[1]))];
    const readme = readFileSync(join(root, 'README.md'), 'utf8');
    const section = /^### lintian\n([\s\S]*?)(?=^#|(?![\s\S]))/m.exec(readme)?.[1] ?? '';
    assert.ok(section, 'the README has no "### lintian" section');
    const unexplained = tags.filter((tag) => !section.includes(`\`${tag}\``));
    assert.deepEqual(unexplained, [], `lintian reports what the README does not explain:\n${stdout}`);
  });

  describe('installed on this machine', { skip: process.getuid?.() !== 0 && 'installing a package needs root' }, () => {
    let wasInstalled = false;
    const installed = join(prefix, 'bin', 'nimbra');

    before(async () => {
      wasInstalled = await isInstalled(identity.name);
      // The way a pilot installs it; waits for another apt or dpkg run to finish.
      await sh('apt-get', ['-q', '-o', 'DPkg::Lock::Timeout=600', 'install', '-y', '--no-install-recommends', '--reinstall', deb], {
        env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' },
      });
    });

    after(async () => {
      if (!wasInstalled && (await isInstalled(identity.name))) {
        await sh('apt-get', ['-q', '-o', 'DPkg::Lock::Timeout=600', 'purge', '-y', identity.name], {
          env: { ...process.env, DEBIAN_FRONTEND: 'noninteractive' },
        });
      }
    });

    test('dpkg has it installed with its files in place', async () => {
      assert.ok(await isInstalled(identity.name));
      const listed = (await sh('dpkg-query', ['-L', identity.name])).stdout.split('\n');
      for (const file of expectedFiles) assert.ok(listed.includes(join(prefix, file)), `dpkg does not list ${file}`);
      assert.ok(existsSync(installed));
    });

    test('/usr/bin/nimbra opens its window, shows the sample and carries the desktop entry\'s window class', { timeout: 180_000 }, async () => {
      // The e2e harness runs whichever binary NIMBRA_BINARY names.
      process.env.NIMBRA_BINARY = installed;
      const { Session } = await import('../e2e/xvfb.mjs');
      const session = await Session.start();
      try {
        const app = session.launchApp();
        const window = await session.findWindow('^nimbra$', { app });
        const shot = await session.settledScreenshot(window, join(session.dir, 'installed.png'));
        assert.ok(shot.colours >= 64, `only ${shot.colours} colours on screen`);
        assert.equal(app.exitStatus, null, `the app exited: ${app.stderrText}`);

        const wmClass = (await session.x('xprop', ['-id', window, 'WM_CLASS'])).stdout.toString();
        const [instance, className] = [...wmClass.matchAll(/"([^"]*)"/g)].map((m) => m[1]);
        const entry = readDesktopEntry(join(prefix, desktopFile));
        assert.ok([instance, className].includes(entry.StartupWMClass), `WM_CLASS ${wmClass.trim()} vs ${entry.StartupWMClass}`);
      } finally {
        await session.close();
      }
    });
  });
});

async function isInstalled(name) {
  const result = await exec('dpkg-query', ['-W', '-f=${db:Status-Abbrev}', name]).catch(() => ({ stdout: '' }));
  return result.stdout === 'ii ';
}
